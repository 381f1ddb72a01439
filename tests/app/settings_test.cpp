/*
 * Checks readSettings, readLastPanel, the three writers and settingsFilePath against files in a
 * TempDir. The tests fix the defaults, how odd stored text is read, the bytes and key order of a
 * network write, and a failed write's error text. They also check that one network write equals
 * thirteen single-key IniFile writes on varied starting files. XPlanePopOutChecking depends on the
 * stored key and on a Popwarden.exe in appPath.
 */
#include <gtest/gtest.h>

#include <optional>

#include "support/TempDir.h"
#include "app/Settings.h"
#include "platform/Error.h"
#include "store/IniFile.h"

namespace vantrel {
namespace {

using test::TempDir;

// A fresh folder per test: file names vantrel.ini inside it, which exists only once a test writes
// it, and appPath ends with a slash.
class SettingsFile : public ::testing::Test {
 protected:
  TempDir dir;
  std::string file = dir.file("vantrel.ini");
  std::string appPath = dir.str() + "/";
  // A Popwarden.exe beside appPath, which turns pop-out checking on when the key is absent.
  void addPopwarden() { dir.write("Popwarden.exe", "MZ"); }
};

TEST_F(SettingsFile, DefaultsWhenFileIsMissing) {
  const Settings s = readSettings(file, appPath);
  EXPECT_EQ(s.MulticastGroup, "224.11.5.62");
  EXPECT_EQ(s.ListenPort, "48000");
  EXPECT_EQ(s.FlightSimPort, "45000");
  EXPECT_EQ(s.AdapterIPAddress, "Auto");
  EXPECT_FALSE(s.PanelSwitching);
  EXPECT_FALSE(s.AutoStart);
  EXPECT_FALSE(s.MonitorChecking);
  EXPECT_FALSE(s.DeclutterDesktop);
  EXPECT_TRUE(s.NoThirdPartyApp);
  EXPECT_EQ(s.AircraftIDPrefix, "");
  EXPECT_EQ(s.AircraftIDSuffix, "");
  EXPECT_EQ(s.XPlanePopOutCheckingInterval, 15000);
  EXPECT_EQ(s.XPlanePopOutCheckingMax, 240000);
  EXPECT_FALSE(s.XPlanePopOutChecking);  // no Popwarden.exe beside the program
  EXPECT_EQ(readLastPanel(file), "");
  EXPECT_FALSE(dir.exists("vantrel.ini"));

  // Same missing file, now with Popwarden.exe present: the default turns true.
  addPopwarden();
  EXPECT_TRUE(readSettings(file, appPath).XPlanePopOutChecking);
}

// Section and key names match in any case, but a flag is true only for yes after trimming. So Yes
// is false, a blank-padded yes is true, and an empty value is false even for NoThirdPartyApp,
// whose default is true. Quotes are removed with the blanks inside them kept, and unquoted blanks
// and tabs are trimmed.
TEST_F(SettingsFile, OddStoredValues) {
  dir.write("vantrel.ini",
            "[config]\r\n"
            "panelswitching=Yes\r\n"
            "AutoStart=yes\r\n"
            "NoThirdPartyApp=\r\n"
            "MonitorChecking= yes \r\n"
            "XPlanePopOutCheckingInterval=abc\r\n"
            "XPlanePopOutCheckingMax=0x3A98\r\n"
            "AircraftIDPrefix=\"  quoted \"\r\n"
            "AircraftIDSuffix=   padded\t\r\n"
            "ListenPort=not a port\r\n"
            "LastPanelUsed=My Panel\r\n");
  const Settings s = readSettings(file, appPath);
  EXPECT_FALSE(s.PanelSwitching);
  EXPECT_TRUE(s.AutoStart);
  EXPECT_FALSE(s.NoThirdPartyApp);
  EXPECT_TRUE(s.MonitorChecking);
  EXPECT_EQ(s.XPlanePopOutCheckingInterval, 15000);
  EXPECT_EQ(s.XPlanePopOutCheckingMax, 15000);
  EXPECT_EQ(s.AircraftIDPrefix, "  quoted ");
  EXPECT_EQ(s.AircraftIDSuffix, "padded");
  EXPECT_EQ(s.ListenPort, "not a port");  // text is taken unchanged; converted elsewhere
  EXPECT_EQ(readLastPanel(file), "My Panel");
}

// Instruments default to restart and applications do not. Both no and No switch instruments off,
// and the all-lower-case key still counts.
TEST_F(SettingsFile, TheWatchdogRestartsInstrumentsAndNotApplicationsUnlessTold) {
  const struct {
    const char* keys;
    bool instruments, applications;
  } cases[] = {
      {"", true, false},
      {"RestartCrashedInstruments=no\r\n", false, false},
      {"RestartCrashedInstruments=No\r\nRestartCrashedApplications=yes\r\n", false, true},
      {"restartcrashedapplications=yes\r\n", true, true},
  };
  for (const auto& c : cases) {
    dir.write("vantrel.ini", std::string("[Config]\r\n") + c.keys);
    const Settings s = readSettings(file, appPath);
    EXPECT_EQ(s.RestartCrashedInstruments, c.instruments) << c.keys;
    EXPECT_EQ(s.RestartCrashedApplications, c.applications) << c.keys;
  }
}

// Pop-out checking is on only when Popwarden.exe exists and the key is absent or exactly yes. Each
// case gets its own folder, so one case's Popwarden.exe cannot reach the next.
TEST_F(SettingsFile, PopOutNeedsExactYesAndPopwarden) {
  struct Case {
    const char* stored;  // nullptr: key missing
    bool popwarden, expected;
  };
  const Case cases[] = {
      {nullptr, true, true}, {"yes", true, true},   {"Yes", true, false},
      {"no", true, false},   {"yes", false, false},
  };
  for (const Case& c : cases) {
    TempDir d;
    const std::string app = d.str() + "/";
    if (c.popwarden) d.write("Popwarden.exe", "MZ");
    d.write("v.ini", c.stored ? std::string("[Config]\nXPlanePopOutChecking=") + c.stored + "\n"
                              : "[Config]\n");
    EXPECT_EQ(readSettings(d.file("v.ini"), app).XPlanePopOutChecking, c.expected)
        << (c.stored ? c.stored : "(missing)") << " popwarden " << c.popwarden;
  }
  // A folder of that name is no program.
  std::filesystem::create_directory(dir.file("Popwarden.exe"));
  EXPECT_FALSE(popOutCheckingAvailable(true, appPath));
}

// A network write to a missing file creates [Config] with the thirteen keys in this fixed order
// and \r\n line ends. Flags are written as yes or no, unset fields keep their Settings defaults,
// and the prefix keeps its trailing blank on disk.
TEST_F(SettingsFile, NetworkWriteOrderOnNewFile) {
  Settings s;
  s.ListenPort = "48001";
  s.FlightSimPort = "45001";
  s.PanelSwitching = true;
  s.AircraftIDPrefix = "pre ";
  s.XPlanePopOutChecking = false;
  s.XPlanePopOutCheckingInterval = 20000;
  writeNetworkSettings(file, s);
  EXPECT_EQ(dir.read("vantrel.ini"),
            "[Config]\r\n"
            "ListenPort=48001\r\n"
            "MulticastGroup=224.11.5.62\r\n"
            "FlightSimPort=45001\r\n"
            "PanelSwitching=yes\r\n"
            "NoThirdPartyApp=yes\r\n"
            "AutoStart=no\r\n"
            "AircraftIDPrefix=pre \r\n"
            "AircraftIDSuffix=\r\n"
            "MonitorChecking=no\r\n"
            "DeclutterDesktop=no\r\n"
            "XPlanePopOutChecking=no\r\n"
            "XPlanePopOutCheckingInterval=20000\r\n"
            "XPlanePopOutCheckingMax=240000\r\n");

  // Read back at the next start: the port from its own key, the prefix without its blank.
  const Settings back = readSettings(file, appPath);
  EXPECT_EQ(back.FlightSimPort, "45001");
  // Stored as pre with a trailing blank and read back without it, because reading trims.
  EXPECT_EQ(back.AircraftIDPrefix, "pre");
  EXPECT_TRUE(back.PanelSwitching);
  EXPECT_EQ(back.XPlanePopOutCheckingInterval, 20000);
}

// Each write changes its own line in place, keeping the file's \n line ends and key order.
TEST_F(SettingsFile, LastPanelAndAdapterReplaceTheirLines) {
  dir.write("vantrel.ini", "[Config]\nLastPanelUsed=Old\nAdapterIPAddress=Auto\n");
  writeLastPanel(file, "");
  writeAdapterAddress(file, "192.168.1.20");
  EXPECT_EQ(dir.read("vantrel.ini"), "[Config]\nLastPanelUsed=\nAdapterIPAddress=192.168.1.20\n");
  EXPECT_EQ(readLastPanel(file), "");
  EXPECT_EQ(readSettings(file, appPath).AdapterIPAddress, "192.168.1.20");
}

// Writing into a folder that does not exist throws Error whose text is exactly Unable to write to
// followed by the full path.
TEST_F(SettingsFile, FailedWriteNamesTheFullPath) {
  const std::string missing = dir.file("no-such-folder") + "/vantrel.ini";
  try {
    writeNetworkSettings(missing, Settings{});
    FAIL() << "write succeeded";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), ("Unable to write to " + missing).c_str());
  }
}

// The thirteen keys of OK as they were written before: one key a write, in this order.
void writeKeyByKey(const std::string& path, const Settings& s) {
  // YesNo flag style, so writeBool stores yes or no like the network write.
  IniFile ini(path, FlagStyle::YesNo);
  ini.writeString("Config", "ListenPort", s.ListenPort);
  ini.writeString("Config", "MulticastGroup", s.MulticastGroup);
  ini.writeString("Config", "FlightSimPort", s.FlightSimPort);
  ini.writeBool("Config", "PanelSwitching", s.PanelSwitching);
  ini.writeBool("Config", "NoThirdPartyApp", s.NoThirdPartyApp);
  ini.writeBool("Config", "AutoStart", s.AutoStart);
  ini.writeString("Config", "AircraftIDPrefix", s.AircraftIDPrefix);
  ini.writeString("Config", "AircraftIDSuffix", s.AircraftIDSuffix);
  ini.writeBool("Config", "MonitorChecking", s.MonitorChecking);
  ini.writeBool("Config", "DeclutterDesktop", s.DeclutterDesktop);
  ini.writeBool("Config", "XPlanePopOutChecking", s.XPlanePopOutChecking);
  ini.writeInteger("Config", "XPlanePopOutCheckingInterval", s.XPlanePopOutCheckingInterval);
  ini.writeInteger("Config", "XPlanePopOutCheckingMax", s.XPlanePopOutCheckingMax);
}

// Starting files cover missing, empty, \r\n, lower-case names with a second section, \r only with
// bytes before a repeated section, and comments only. For each of them, with default and with
// changed settings, one writeNetworkSettings must leave the same bytes as the thirteen single
// writes.
TEST(NetworkSettingsWrite, OneWriteGivesTheBytesOfThirteen) {
  Settings changed;
  changed.ListenPort = "48001";
  changed.PanelSwitching = true;
  changed.AircraftIDPrefix = "pre ";
  changed.AircraftIDSuffix = "\xC3\xA9t\xC3\xA9";
  changed.XPlanePopOutCheckingInterval = 20000;
  const std::optional<std::string> files[] = {
      std::nullopt,
      "",
      "[Config]\r\nLastPanelUsed=Cessna\r\nAdapterIPAddress=Auto\r\n",
      "[config]\nlistenport=48000\nMULTICASTGROUP=224.11.5.62\n\n[Other]\nKeep=1\n",
      "\xEF\xBB\xBF[Config]\rAircraftIDPrefix=caf\xE9\r[Config]\rAutoStart=yes",
      "; user notes\r\n[Other]\r\nA=1\r\n",
  };
  for (const auto& before : files)
    for (const Settings& s : {Settings{}, changed}) {
      TempDir one, all;
      if (before) {
        one.write("vantrel.ini", *before);
        all.write("vantrel.ini", *before);
      }
      writeKeyByKey(one.file("vantrel.ini"), s);
      writeNetworkSettings(all.file("vantrel.ini"), s);
      EXPECT_EQ(all.read("vantrel.ini"), one.read("vantrel.ini"))
          << ::testing::PrintToString(before.value_or("(none)"));
    }
}

// The executable's last extension becomes ini, joined to the data folder, so run.v2.bin gives
// run.v2.ini. A trailing separator is not doubled, and off Windows a backslash path is still split
// at its backslashes.
TEST(SettingsPath, ExecutableNameWithIni) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
#ifdef _WIN32
      {"C:\\data", "C:\\Apps\\Vantrel.exe", "C:\\data\\Vantrel.ini"},
      {"C:\\data\\", "C:\\Apps\\Vantrel.exe", "C:\\data\\Vantrel.ini"},
      {"C:\\data", "C:\\my.tools\\run.v2.bin", "C:\\data\\run.v2.ini"},
#else
      {"/data", "/opt/bin/vantrel", "/data/vantrel.ini"},
      {"/data/", "/opt/bin/vantrel", "/data/vantrel.ini"},
      {"/data", "C:\\Apps\\Vantrel.exe", "/data/Vantrel.ini"},
      {"/data", "/opt/my.tools/run.v2.bin", "/data/run.v2.ini"},
#endif
  };
  for (const auto& [ini, exe, expected] : cases)
    EXPECT_EQ(settingsFilePath(ini, exe), expected) << exe;
}

}  // namespace
}  // namespace vantrel
