// vantrel-panel as a user runs it: a copy beside a catalog, a data folder of its own.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "support/ArchiveBytes.h"
#include "support/PrivateNetwork.h"
#include "support/TempDir.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Result {
  int status = -1;
  std::string out, err;
};

struct PanelTool {
  TempDir program;
  TempDir home;
  PanelTool() {
    fs::copy_file(fs::path(VANTREL_BIN_DIR) / "vantrel-panel", program.path() / "vantrel-panel");
    program.write("Instruments_Brantic/P@ASI.exe", "#!/bin/sh\n");
    program.write("Instruments_Brantic/P@ASI.ini",
                  "[Info]\r\nShortName=Airspeed\r\n[Network]\r\nDefaultPort=47001\r\n");
    program.write("Instruments_Brantic/E@Torque.exe", "#!/bin/sh\n");
    program.write("Instruments_Brantic/E@Torque.ini",
                  "[Info]\r\nShortName=Torque\r\n[Network]\r\nDefaultPort=47005\r\n");
    program.write("Instruments_Halvery/M@Clock.exe", "#!/bin/sh\n");
    program.write("Instruments_Halvery/M@Clock.ini", "[Info]\r\nShortName=Clock\r\n");
    home.write("Quorvane/Dexalune/vantrel.ini",
               "[Config]\r\nMulticastGroup=239.9.9.9\r\nFlightSimPort=49999\r\n");
    panel("Cessna", "\"Map\",\"App\",\"/opt/map\",\"N\",\"-f,x\",\"\",\"\",\"\"\r\n");
    panel("Baron", "");
  }
  fs::path folder(const std::string& name) const {
    return home.path() / "Quorvane" / "Dexalune" / ("Panel_" + name);
  }
  void panel(const std::string& name, const std::string& cfg) const {
    fs::create_directories(folder(name));
    writeFile(folder(name) / (name + ".cfg"), cfg);
  }
  std::string cfg(const std::string& name) const {
    return readFile(folder(name) / (name + ".cfg"));
  }
  Result run(const std::vector<std::string>& args) const {
    return runProgram("vantrel-panel", args);
  }
  // One of the command-line programs, ended after 20 s at the latest (status 124 then).
  Result runProgram(const std::string& name, const std::vector<std::string>& args) const {
    const fs::path path =
        name == "vantrel-panel" ? program.path() / name : fs::path(VANTREL_BIN_DIR) / name;
    std::string command =
        "APPDATA=" + shellQuote(home.str()) + " timeout -s KILL 20 " + shellQuote(path.string());
    for (const auto& a : args) command += " " + shellQuote(a);
    const std::string out = home.file("out.txt"), err = home.file("err.txt");
    command += " >" + shellQuote(out) + " 2>" + shellQuote(err) + " </dev/null";
    Result r;
    const int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readFile(out);
    r.err = readFile(err);
    fs::remove(out);
    fs::remove(err);
    return r;
  }
};

TEST(PanelTool, ListAndShowPrintThePanelsAndTheirRows) {
  PanelTool t;
  const Result list = t.run({"list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, "Baron\nCessna\n");

  const Result show = t.run({"show", "Cessna"});
  EXPECT_EQ(show.status, 0);
  EXPECT_EQ(show.out, "Map\tApp\t/opt/map\tN\t-f,x\t\t\t\n");
  EXPECT_EQ(show.err, "");
}

TEST(PanelTool, AddWritesRowsAsAddInstrumentMakesThem) {
  PanelTool t;
  const Result r = t.run({"add", "Cessna", "Brantic", "P@ASI", "p@asi.exe", "Torque"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(t.cfg("Cessna"),
            "\"Airspeed\",\"47001\",\"Instruments_Brantic\\P@ASI.exe\",\"Y\",\"239.9.9.9\","
            "\"49999\",\"1\",\"1\"\r\n"
            "\"Airspeed\",\"47001\",\"Instruments_Brantic\\P@ASI.exe\",\"Y\",\"239.9.9.9\","
            "\"49999\",\"1\",\"2\"\r\n"
            "\"Map\",\"App\",\"/opt/map\",\"N\",\"-f,x\",\"\",\"\",\"\"\r\n"
            "\"Torque\",\"47005\",\"Instruments_Brantic\\E@Torque.exe\",\"Y\",\"239.9.9.9\","
            "\"49999\",\"1\",\"1\"\r\n");
  EXPECT_EQ(r.out,
            "Airspeed\t47001\tInstruments_Brantic\\P@ASI.exe\tY\t239.9.9.9\t49999\t1\t1\n"
            "Airspeed\t47001\tInstruments_Brantic\\P@ASI.exe\tY\t239.9.9.9\t49999\t1\t2\n"
            "Torque\t47005\tInstruments_Brantic\\E@Torque.exe\tY\t239.9.9.9\t49999\t1\t1\n");
}

TEST(PanelTool, RemoveDeletesExactlyThatCopysPlacementFile) {
  PanelTool t;
  ASSERT_EQ(t.run({"add", "Baron", "Brantic", "P@ASI", "P@ASI", "P@ASI"}).status, 0);
  for (const char* n : {"ASI1.ini", "ASI2.ini", "ASI3.ini"})
    writeFile(t.folder("Baron") / n, "[Position]\r\n");
  const Result r = t.run({"remove", "Baron", "Airspeed", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(t.folder("Baron") / "ASI1.ini"));
  EXPECT_FALSE(fs::exists(t.folder("Baron") / "ASI2.ini"));
  EXPECT_TRUE(fs::exists(t.folder("Baron") / "ASI3.ini"));
  EXPECT_EQ(t.run({"show", "Baron"}).out,
            "Airspeed\t47001\tInstruments_Brantic\\P@ASI.exe\tY\t239.9.9.9\t49999\t1\t1\n"
            "Airspeed\t47001\tInstruments_Brantic\\P@ASI.exe\tY\t239.9.9.9\t49999\t1\t3\n");
}

TEST(PanelTool, ResetWritesTheFiveKeysAndKeepsTheInstrumentsOwn) {
  PanelTool t;
  ASSERT_EQ(t.run({"add", "Baron", "Brantic", "E@Torque"}).status, 0);
  writeFile(t.folder("Baron") / "Torque1.ini",
            "[Position]\r\nMonitor=1\r\nX=5\r\nY=6\r\nIsLocked=True\r\nTheme=dark\r\n[Size]"
            "\r\nScaleSize=2\r\n");
  const std::string list = t.cfg("Baron");
  const Result r = t.run({"reset", "Baron", "Torque", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(t.folder("Baron") / "Torque1.ini"),
            "[Position]\r\nMonitor=0\r\nX=0\r\nY=0\r\nIsLocked=False\r\nTheme=dark\r\n[Size]"
            "\r\nScaleSize=1\r\n");
  EXPECT_EQ(t.cfg("Baron"), list);
}

TEST(PanelTool, RefusedRequestsFailWithTheReasonAndChangeNothing) {
  PanelTool t;
  writeFile(t.folder("Cessna") / "Map.ini", "x");
  const std::string before = t.cfg("Cessna");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"add", "Cessna", "Ordane", "P@ASI"}, "Instrument set Ordane is not installed"},
      {{"add", "Cessna", "Brantic", "P@ASI", "P@Nothing"},
       "Instrument P@Nothing is not in the set Brantic"},
      {{"add", "Nowhere", "Brantic", "P@ASI"},
       "Panel Nowhere configuration is missing! - Create Panel again"},
      {{"remove", "Cessna", "Map", "1"}, "Panel Cessna has no row Map with instance number 1"},
      {{"reset", "Cessna", "Map", ""}, "Reset position not available for 3rd party applications"},
      {{"show"}, "see vantrel-panel --help"},
      {{"launch", "Cessna"}, "see vantrel-panel --help"},
  };
  for (const auto& k : cases) {
    const Result r = t.run(k.args);
    EXPECT_EQ(r.status, 1) << testing::PrintToString(k.args);
    EXPECT_NE(r.err.find(k.err), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(t.cfg("Cessna"), before);
  EXPECT_TRUE(fs::exists(t.folder("Cessna") / "Map.ini"));
  EXPECT_FALSE(fs::exists(t.folder("Nowhere")));
}

TEST(PanelTool, HelpDescribesEveryCommand) {
  PanelTool t;
  for (const char* flag : {"--help", "-h"}) {
    const Result r = t.run({flag});
    EXPECT_EQ(r.status, 0);
    for (const char* word :
         {"list", "show PANEL", "add PANEL SET", "remove PANEL CAPTION INSTNO",
          "reset PANEL CAPTION INSTNO", "export PANEL FILE", "import [--allow-programs] FILE",
          "new NAME", "copy PANEL NEWNAME", "delete PANEL", "when it closes"})
      EXPECT_NE(r.out.find(word), std::string::npos) << word;
  }
}

// Export and import: the same archive code as the window, with a shell's exit status.
TEST(PanelTool, ExportWritesTheArchiveOrRefusesWithoutAFile) {
  PanelTool t;
  writeFile(t.folder("Cessna") / "Cessna.ini", "[Config]\r\nPanelName=Cessna\r\n");
  const std::string archive = t.home.write("out/Cessna.vnx", "older archive");
  const Result r = t.run({"export", "Cessna", archive});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  std::map<std::string, std::string> stored;
  for (const RawRecord& rec : rawRecords(readFile(archive)))
    stored[rec.name] = zInflate(rec.data, rec.size);
  EXPECT_EQ(stored, snapshot(t.folder("Cessna")));

  struct Refusal {
    std::string panel, err;
  };
  for (const Refusal& c :
       {Refusal{"Baron", "No Panel or Instruments to export!\n"},
        Refusal{"Nowhere", "Panel Nowhere configuration is missing! - Create Panel again\n"}}) {
    const std::string file = t.home.file("out/" + c.panel + ".vnx");
    const Result refused = t.run({"export", c.panel, file});
    EXPECT_EQ(refused.status, 1) << c.panel;
    EXPECT_EQ(refused.err, c.err);
    EXPECT_FALSE(fs::exists(file)) << c.panel;
  }
}

TEST(PanelTool, ImportPrintsTheNewPanelOrRefusesLeavingNothing) {
  PanelTool t;
  const std::string archive = t.home.file("Trainer.vnx");
  ASSERT_EQ(t.run({"export", "Cessna", archive}).status, 0);
  // Cessna starts a program of its own: without leave that is said and nothing is kept.
  const auto empty = snapshot(t.home.path());
  const Result told = t.run({"import", archive});
  EXPECT_EQ(told.status, 1);
  EXPECT_EQ(told.out, "");
  for (const char* word :
       {"starts these programs", "/opt/map  (parameters: -f,x)", "--allow-programs"})
    EXPECT_NE(told.err.find(word), std::string::npos) << told.err;
  EXPECT_EQ(snapshot(t.home.path()), empty);

  const Result r = t.run({"import", "--allow-programs", archive});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Trainer\n");
  EXPECT_EQ(t.cfg("Trainer"), t.cfg("Cessna"));
  EXPECT_FALSE(fs::exists(t.folder("Trainer") / "Cessna.cfg"));

  const std::string evil =
      t.home.write("Evil.vnx", goodRecord("", "Evil.cfg", "") + goodRecord("../../", "x", "x"));
  const auto before = snapshot(t.home.path());
  struct Refusal {
    std::string file, err;
  };
  for (const Refusal& c : {Refusal{archive, "Panel Trainer already exists!\n"},
                           Refusal{evil, "Unsafe path in archive: ../../x\n"}}) {
    const Result refused = t.run({"import", c.file});
    EXPECT_EQ(refused.status, 1) << c.file;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, c.err);
    EXPECT_EQ(snapshot(t.home.path()), before) << c.file;
  }
}

// On an account where the program never ran there is no data folder yet: the first panel
// made from a shell makes it, whether new or imported.
TEST(PanelTool, OnAFreshAccountNewAndImportMakeTheDataFolder) {
  for (const bool import : {false, true}) {
    PanelTool t;
    const std::string archive = t.home.file("Baron.vnx");
    t.panel("Baron",
            "\"Airspeed\",\"47000\",\"Instruments_Brantic\\P@ASI.exe\",\"Y\",\"\",\"\",\"1\","
            "\"1\"\r\n");
    ASSERT_EQ(t.run({"export", "Baron", archive}).status, 0);
    fs::remove_all(t.home.path() / "Quorvane");
    const Result r = import ? t.run({"import", archive}) : t.run({"new", "Baron"});
    EXPECT_EQ(r.status, 0) << import << ": " << r.err;
    EXPECT_TRUE(fs::is_regular_file(t.folder("Baron") / "Baron.cfg")) << import;
    EXPECT_EQ(t.run({"list"}).out, "Baron\n") << import;
  }
}

// New, Copy and Delete from a shell: the ribbon's operations, whole or not at all.
TEST(PanelTool, NewCopyAndDeleteMakeAndRemoveWholePanels) {
  PanelTool t;
  writeFile(t.folder("Cessna") / "Cessna.ini", "[Config]\r\nPanelName=Cessna\r\nShowBezels=0\r\n");
  writeFile(t.folder("Cessna") / "Map.ini", "[Position]\r\nX=1\r\n");

  Result r = t.run({"new", "Glider"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  auto made = snapshot(t.folder("Glider"));
  EXPECT_EQ(made.size(), 3u);
  EXPECT_EQ(made["Glider.cfg"], "");
  EXPECT_NE(made["Glider.ini"].find("[Config]\r\nPanelName=Glider\r\n"), std::string::npos);
  EXPECT_NE(made["Scrimlay.ini"].find("[Settings]\r\nType="), std::string::npos);

  r = t.run({"copy", "Cessna", "Jet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(snapshot(t.folder("Jet")),
            (std::map<std::string, std::string>{
                {"Jet.cfg", t.cfg("Cessna")},
                {"Jet.ini", "[Config]\r\nPanelName=Jet\r\nShowBezels=0\r\n"},
                {"Map.ini", "[Position]\r\nX=1\r\n"}}));
  EXPECT_EQ(t.run({"list"}).out, "Baron\nCessna\nGlider\nJet\n");

  // Delete takes the folder whole, a subfolder included.
  writeFile(t.folder("Jet") / "sub" / "x.txt", "x");
  r = t.run({"delete", "Jet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(t.folder("Jet")));

  const auto before = snapshot(t.home.path());
  const struct {
    std::vector<std::string> args;
    std::string err;
  } refusals[] = {
      {{"new", "Glider"}, "Panel Glider already exists! - Choose a different name\n"},
      {{"copy", "Cessna", "Baron"}, "Panel Baron already exists! - Choose a different name\n"},
      {{"copy", "Nowhere", "X"}, "Panel Nowhere configuration is missing! - Create Panel again\n"},
      {{"new", " Glider"},
       "Invalid panel name: ' Glider' - a panel name cannot begin or end with a blank\n"},
      {{"copy", "Cessna", "Glider "},
       "Invalid panel name: 'Glider ' - a panel name cannot begin or end with a blank\n"},
      {{"delete", "Nowhere"}, "Panel Nowhere configuration is missing! - Create Panel again\n"},
  };
  for (const auto& c : refusals) {
    r = t.run(c.args);
    EXPECT_EQ(r.status, 1) << testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(snapshot(t.home.path()), before) << testing::PrintToString(c.args);
  }
}

TEST(PanelTool, HostilePanelsChangeNothingOutsideTheDataFolder) {
  PanelTool t;
  const fs::path data = t.home.path() / "Quorvane" / "Dexalune";
  const fs::path victim = t.home.path() / "Quorvane" / "victim";
  t.home.write("Quorvane/victim/victim.ini", "[Position]\r\nMonitor=7\r\n");
  t.home.write("Quorvane/victim/keep.txt", "keep");
  fs::create_directories(data / "Panel_..");
  // A stranger's panel: a name leading out, instance numbers leading out, links to files
  // outside, and a folder of the instrument's stem to climb through.
  const auto row = [](const std::string& instNo) {
    return "\"Airspeed\",\"47001\",\"Instruments_Brantic\\P@ASI.exe\",\"Y\",\"\",\"\",\"1\",\"" +
           instNo + "\"\r\n";
  };
  t.panel("Evil", row("\\..\\..\\..\\victim\\victim") + row("/../../../victim/victim") + row("1"));
  writeFile(t.folder("Evil") / "Evil.ini", "[Config]\r\nPanelName=..\\..\\..\\victim\r\n");
  fs::create_directories(t.folder("Evil") / "ASI");
  fs::create_symlink(victim / "victim.ini", t.folder("Evil") / "ASI1.ini");
  fs::create_symlink(victim / "keep.txt", t.folder("Evil") / "notes.txt");
  const std::string archive =
      t.home.write("downloads/Stranger.vnx",
                   goodRecord("", "Stranger.cfg", row("/../../../victim/victim")) +
                       goodRecord("", "Stranger.ini", "[Config]\r\nPanelName=../../../victim\r\n"));

  const auto outside = [&] {
    std::map<std::string, std::string> out;
    for (const auto& [path, bytes] : snapshot(t.home.path()))
      if (path.rfind("Quorvane/Dexalune", 0) != 0 && path.rfind("export", 0) != 0)
        out[path] = bytes;
    return out;
  };
  const auto before = outside();
  const std::vector<std::vector<std::string>> runs = {
      {"show", "Evil"},
      {"reset", "Evil", "Airspeed", "\\..\\..\\..\\victim\\victim"},
      {"reset", "Evil", "Airspeed", "/../../../victim/victim"},
      {"reset", "Evil", "Airspeed", "1"},
      {"remove", "Evil", "Airspeed", "\\..\\..\\..\\victim\\victim"},
      {"remove", "Evil", "Airspeed", "/../../../victim/victim"},
      {"export", "Evil", t.home.file("export/Evil.vnx")},
      {"remove", "Evil", "Airspeed", "1"},
      {"import", archive},
      {"reset", "Stranger", "Airspeed", "/../../../victim/victim"},
      {"show", "../../../victim"},
      {"add", "..\\..\\..\\victim", "Brantic", "ASI"},
      {"reset", "../../../victim", "Airspeed", "1"},
  };
  for (const auto& args : runs) {
    const Result r = t.run(args);
    EXPECT_EQ(outside(), before) << args[0] << " " << args[1] << ": " << r.err;
  }
  // The instance numbers that are no numbers are refused by name, not written to.
  const Result r = t.run({"reset", "Stranger", "Airspeed", "/../../../victim/victim"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is not a number"), std::string::npos) << r.err;
  // Nothing in the export came from outside through a link.
  for (const RawRecord& rec : rawRecords(readFile(t.home.file("export/Evil.vnx"))))
    EXPECT_NE(rec.name, "notes.txt");
}

// A pipe, a socket or a link to a device in the place of any file the programs read: every
// command ends within seconds, with a clear message where the file was needed.
TEST(PanelTool, SpecialFilesInThePanelOrDataFolderNeverKeepACommandWaiting) {
  if (!inPrivateNetwork()) return;
  const auto special = [](const std::string& kind, const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    if (kind == "pipe") return ::mkfifo(path.c_str(), 0644) == 0;
    if (kind == "device") return ::symlink("/dev/zero", path.c_str()) == 0;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.string().size() >= sizeof address.sun_path) return false;
    std::strcpy(address.sun_path, path.c_str());
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
  };
  const std::vector<std::string> files = {"vantrel.ini",
                                          "Panel_Cessna/Cessna.cfg",
                                          "Panel_Cessna/Cessna.ini",
                                          "Panel_Cessna/Scrimlay.ini",
                                          "Panel_Cessna/ASI1.ini",
                                          "Panel_Cessna/ScrimlayImage.png",
                                          "Panel_Other"};
  for (const std::string kind : {"pipe", "socket", "device"}) {
    for (const std::string& file : files) {
      PanelTool t;
      writeFile(t.folder("Cessna") / "Cessna.ini", "[Config]\r\nPanelName=Cessna\r\n");
      const fs::path data = t.home.path() / "Quorvane" / "Dexalune";
      ASSERT_TRUE(special(kind, data / file)) << kind << " " << file;
      const std::string archive = t.home.write(
          "downloads/Glider.vnx", goodRecord("", "Glider.cfg", "") + goodRecord("", "x.ini", "x"));
      const std::vector<std::vector<std::string>> runs = {
          {"list"},
          {"show", "Cessna"},
          {"add", "Cessna", "Brantic", "P@ASI"},
          {"reset", "Cessna", "Airspeed", "1"},
          {"remove", "Cessna", "Airspeed", "1"},
          {"export", "Cessna", t.home.file("export/Cessna.vnx")},
          {"copy", "Cessna", "Jet"},
          {"new", "Glider2"},
          {"import", archive},
          {"delete", "Cessna"},
      };
      // The settings file of the sender, and the rules file of the link, refused before
      // either opens a socket (and in a private network even if they did).
      std::vector<std::pair<std::string, std::vector<std::string>>> tools = {
          {"vantrel-link", {"--rules", (data / file).string(), "xplane"}}};
      if (file == "vantrel.ini") tools.push_back({"vantrel-send", {"PNL:x"}});
      for (const auto& [tool, args] : tools) {
        const Result r = t.runProgram(tool, args);
        EXPECT_EQ(r.status, 1) << tool << " with " << kind << " as " << file << ": " << r.err;
        EXPECT_NE(r.err.find("is not a regular file"), std::string::npos) << tool << ": " << r.err;
      }
      bool told = false;
      for (const auto& args : runs) {
        const Result r = t.run(args);
        EXPECT_TRUE(r.status == 0 || r.status == 1)
            << kind << " as " << file << ": " << testing::PrintToString(args) << " ended with "
            << r.status << " " << r.err;
        told = told || r.err.find("is not a regular file") != std::string::npos;
      }
      // Every file a command reads was refused by name (the background file, the picture
      // and a data folder entry are never read here, only listed or copied past; Reset
      // Position takes a link at the placement file away before it writes there).
      if (file != "Panel_Other" && file != "Panel_Cessna/ScrimlayImage.png" &&
          file != "Panel_Cessna/Scrimlay.ini" &&
          !(kind == "device" && file == "Panel_Cessna/ASI1.ini")) {
        EXPECT_TRUE(told) << kind << " as " << file;
      }
    }
  }
}

}  // namespace
}  // namespace vantrel::test
