/*
 * Drives the main window through MainFixture: each test writes panels and a settings file under
 * the fixture's home folder and creates the window with command-line arguments. It then calls
 * FormShow, FormClose, CloseBeforeShow or OnRestore, and checks action Enabled flags, settings
 * file bytes and what the fixture's ui and platform recorded. A table of command-line cases feeds
 * one parameterised test, and single tests cover the remaining behaviours.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "app/Version.h"
#include "platform/Paths.h"
#include "support/MainFixture.h"

namespace vantrel::test {
namespace {

// Exact message text the fixture's ui is told to expect when a named panel has no configuration.
std::string missing(const std::string& name) {
  return "Panel " + name + " configuration is missing! - Create Panel again";
}

// What the command line decides: which panel loads, whether it starts, lock mode.
struct CommandLineCase {
  std::vector<std::string> args;
  std::string lastPanel;  // "LastPanelUsed" in the settings file
  std::string expectPanel;
  bool expectStarted;
  bool expectLock;
};

// Readable in the test output.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
  *os << "arguments " << ::testing::PrintToString(c.args) << ", last panel "
      << ::testing::PrintToString(c.lastPanel);
}

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, LoadsStartsAndLocksAsAsked) {
  const auto& c = GetParam();
  MainFixture f;
  f.makePanel("Last");
  f.makePanel("Cessna");
  f.makePanel("Start");
  f.home.write("Quorvane/Dexalune/vantrel.ini",
               "[Config]\r\nLastPanelUsed=" + c.lastPanel + "\r\n");
  TfrmMain& m = f.create(c.args);
  m.FormShow();

  EXPECT_EQ(m.CurrentPanel(), c.expectPanel);
  EXPECT_EQ(m.DocumentName, c.expectPanel);
  EXPECT_EQ(m.action("aStopPanel").Enabled, c.expectStarted) << "started";
  EXPECT_EQ(m.program().lockUI, c.expectLock);
  // FormShow minimizes before it starts, and Start minimizes again.
  EXPECT_EQ(f.ui.minimizeCount, c.expectStarted ? 2 : 0);
  // Locked: every action except aExit and aStopPanel is disabled, as is the instrument list, while
  // aExit stays enabled.
  if (c.expectLock) {
    for (const auto& a : m.Actions) {
      if (a.Name != "aExit" && a.Name != "aStopPanel") {
        EXPECT_FALSE(a.Enabled) << a.Name;
      }
    }
    EXPECT_TRUE(m.action("aExit").Enabled);
    EXPECT_FALSE(m.lvInstrumentsEnabled);
  } else {
    EXPECT_TRUE(m.lvInstrumentsEnabled);
    // Unlocked: Start is offered only when a panel is loaded and not running, and Edit Settings
    // needs only a loaded panel. For example, no arguments with Last saved loads Last without
    // starting it, so aStartPanel is enabled.
    EXPECT_EQ(m.action("aStartPanel").Enabled, !c.expectPanel.empty() && !c.expectStarted);
    EXPECT_EQ(m.action("aEditSettings").Enabled, !c.expectPanel.empty());
  }
}

// With no arguments the last panel loads but does not start. The word start starts the last panel,
// or nothing when none is saved. A panel name loads and starts that panel whatever is saved. Lock
// applies only as the exact lower-case second of exactly two arguments.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    ::testing::Values(CommandLineCase{{}, "", "", false, false},
                      CommandLineCase{{}, "Last", "Last", false, false},
                      CommandLineCase{{"start"}, "Last", "Last", true, false},
                      CommandLineCase{{"start"}, "", "", false, false},
                      CommandLineCase{{"Cessna"}, "Last", "Cessna", true, false},
                      // "Start" with a capital S is a panel name, not the word start.
                      CommandLineCase{{"Start"}, "Last", "Start", true, false},
                      CommandLineCase{{"start", "lock"}, "Last", "Last", true, true},
                      CommandLineCase{{"Cessna", "lock"}, "", "Cessna", true, true},
                      CommandLineCase{{"Cessna", "Lock"}, "", "Cessna", true, false},
                      CommandLineCase{{"Cessna", "lock", "x"}, "", "Cessna", true, false}));

TEST(MainWindow, MissingPanelIsReportedAndNothingStarts) {
  MainFixture f;
  f.ui.expectMessage(missing("Gone"));
  TfrmMain& m = f.create({"Gone"});
  m.FormShow();
  EXPECT_EQ(m.CurrentPanel(), "");
  EXPECT_FALSE(m.action("aStartPanel").Enabled);
  EXPECT_FALSE(m.action("aStopPanel").Enabled);
  EXPECT_TRUE(f.platform.processes.empty());
}

// Under start and lock, restoring the window stops the running panel, and Start stays disabled
// because the UI is still locked.
TEST(MainWindow, LockedPanelCannotStartAgainAfterRestoreStopsIt) {
  MainFixture f;
  f.makePanel("Last");
  f.home.write("Quorvane/Dexalune/vantrel.ini", "[Config]\r\nLastPanelUsed=Last\r\n");
  TfrmMain& m = f.create({"start", "lock"});
  m.FormShow();
  ASSERT_TRUE(m.action("aStopPanel").Enabled);
  m.OnRestore();
  EXPECT_FALSE(m.action("aStopPanel").Enabled);
  EXPECT_FALSE(m.action("aStartPanel").Enabled);
  // Restoring again with nothing running does nothing.
  m.OnRestore();
  EXPECT_FALSE(m.action("aStartPanel").Enabled);
}

// The monitor table keeps four entries. Entries past the count stay zero, and with six monitors
// only the first four are stored while Count still reports six. aSendToMonitor needs more than one
// monitor.
TEST(MainWindow, SendToFollowsMonitorCountAndTableKeepsFour) {
  for (int count : {1, 2, 6}) {
    MainFixture f;
    f.ui.monitorList.clear();
    for (int i = 0; i < count; ++i) f.ui.monitorList.push_back({i * 100, 0, 100 + i, 50 + i});
    TfrmMain& m = f.create();
    EXPECT_EQ(m.program().Monitors.Count, count);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(m.program().Monitors.Widths[i], i < count ? 100 + i : 0);
      EXPECT_EQ(m.program().Monitors.Heights[i], i < count ? 50 + i : 0);
    }
    m.FormShow();
    EXPECT_EQ(m.action("aSendToMonitor").Enabled, count > 1) << count;
    EXPECT_EQ(m.program().MonitorCount, count);
  }
}

// Create alone makes the data folder, which IniPath returns, and AppPath ends with a separator.
// FormShow makes status bar panels 170, 200 and 50 wide.
TEST(MainWindow, CreateMakesTheDataFolderAndShowFillsTheStatusBar) {
  MainFixture f;
  TfrmMain& m = f.create();
  EXPECT_TRUE(std::filesystem::is_directory(f.dataFolder()));
  EXPECT_EQ(m.IniPath(), f.dataFolder());
  EXPECT_EQ(m.AppPath(), f.program.str() + PathDelim);
  m.FormShow();
  ASSERT_EQ(m.sbMain.size(), 3u);
  EXPECT_EQ(m.sbMain[0].Width, 170);
  EXPECT_EQ(m.sbMain[1].Width, 200);
  EXPECT_EQ(m.sbMain[2].Width, 50);
  EXPECT_EQ(m.sbMain[2].Text, std::string("V") + kVersion);
  // Reading the settings never creates the file.
  EXPECT_FALSE(std::filesystem::exists(f.settingsFile()));
}

// When the saved panel is gone, close empties LastPanelUsed and leaves every other byte as it was.
// On a fresh file the result holds only AdapterIPAddress and LastPanelUsed.
TEST(MainWindow, CloseWritesLastPanelUsedAndKeepsTheRestOfTheFile) {
  const std::string before =
      "; my cockpit\r\n[Other]\r\nKeep=1\r\n\r\n[Config]\r\nListenPort=48001\r\n"
      "LastPanelUsed=Old\r\nUnknown=yes\r\n";
  {
    MainFixture f;
    f.home.write("Quorvane/Dexalune/vantrel.ini", before);
    f.ui.expectMessage(missing("Old"));
    TfrmMain& m = f.create();
    m.FormShow();
    m.FormClose();
    std::string expected = before;
    // 17 is the length of LastPanelUsed=Old, so only the value is removed from the expected text.
    expected.replace(expected.find("LastPanelUsed=Old"), 17, "LastPanelUsed=");
    EXPECT_EQ(f.home.read("Quorvane/Dexalune/vantrel.ini"), expected);
  }
  {
    MainFixture f;
    f.makePanel("Kept");
    TfrmMain& m = f.create({"Kept"});
    m.FormShow();
    m.FormClose();
    // The start found the host's one address and stored "Auto".
    EXPECT_EQ(f.home.read("Quorvane/Dexalune/vantrel.ini"),
              "[Config]\r\nAdapterIPAddress=Auto\r\nLastPanelUsed=Kept\r\n");
    EXPECT_FALSE(m.action("aStopPanel").Enabled) << "close stops the running panel";
  }
}

// With no panel saved, the file gets an empty LastPanelUsed. With Cessna saved, both files keep
// their bytes and no process starts, despite the start argument.
TEST(MainWindow, CloseBeforeTheFirstShowKeepsTheLastPanel) {
  {
    MainFixture f;
    TfrmMain& m = f.create({"start"});
    m.CloseBeforeShow();
    EXPECT_EQ(f.home.read("Quorvane/Dexalune/vantrel.ini"), "[Config]\r\nLastPanelUsed=\r\n");
  }
  {
    MainFixture f;
    const std::string before = "[Config]\r\nLastPanelUsed=Cessna\r\nListenPort=1\r\n";
    const std::string list = "\"ASI\",\"47000\",\"x\",\"Y\",\"a\",\"b\",\"1\",\"1\"\r\n";
    f.home.write("Quorvane/Dexalune/vantrel.ini", before);
    f.makePanel("Cessna");
    f.home.write("Quorvane/Dexalune/Panel_Cessna/Cessna.cfg", list);
    TfrmMain& m = f.create({"start"});
    m.CloseBeforeShow();
    EXPECT_EQ(f.home.read("Quorvane/Dexalune/vantrel.ini"), before);
    EXPECT_EQ(f.home.read("Quorvane/Dexalune/Panel_Cessna/Cessna.cfg"), list);
    EXPECT_TRUE(f.platform.processes.empty());
  }
}

TEST(MainWindow, ExitAndHelpCommands) {
  MainFixture f;
  TfrmMain& m = f.create();
  m.FormShow();
  m.execute("aWebSite");
  ASSERT_EQ(f.platform.shellOpened.size(), 1u);
  EXPECT_NE(f.platform.shellOpened[0].find("quorvane"), std::string::npos);

  // The manual beside the program is opened whatever the working folder (a program started
  // from a menu or at login runs elsewhere); the working folder is looked at second.
  TempDir elsewhere;
  // The working folder is put back before the asserts below, so a failing ASSERT does not leave
  // the process elsewhere.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere.path());
  m.execute("aUserManual");
  // Order checked: with no manual anywhere nothing opens, and a manual only in the working folder
  // opens from there. Once the program folder also has one, that copy wins.
  EXPECT_EQ(f.platform.shellOpened.size(), 1u) << "no manual anywhere: nothing opens";
  elsewhere.write("Vantrel Manual.pdf", "%PDF");
  m.execute("aUserManual");
  f.program.write("Vantrel Manual.pdf", "%PDF");
  m.execute("aUserManual");
  std::filesystem::current_path(cwd);
  ASSERT_EQ(f.platform.shellOpened.size(), 3u);
  EXPECT_EQ(f.platform.shellOpened[1], (elsewhere.path() / "Vantrel Manual.pdf").string());
  EXPECT_EQ(f.platform.shellOpened[2], (f.program.path() / "Vantrel Manual.pdf").string());
  EXPECT_TRUE(f.platform.programsRun.empty()) << "a document is opened, never run";

  EXPECT_FALSE(m.CloseRequested);
  m.execute("aExit");
  EXPECT_TRUE(m.CloseRequested);
}

// SetRunningState(true) disables every group except those captioned Control and swaps Start for
// Stop; false enables every group again and swaps back.
TEST(MainWindow, RunningStateDisablesTheEditingGroupsOnly) {
  MainFixture f;
  TfrmMain& m = f.create();
  m.SetRunningState(true);
  for (const auto& tab : m.Tabs)
    for (const auto& g : tab.Groups) EXPECT_EQ(g.Enabled, g.Caption == "Control") << g.Caption;
  EXPECT_FALSE(m.action("aStartPanel").Enabled);
  EXPECT_TRUE(m.action("aStopPanel").Enabled);
  m.SetRunningState(false);
  for (const auto& tab : m.Tabs)
    for (const auto& g : tab.Groups) EXPECT_TRUE(g.Enabled) << g.Caption;
  EXPECT_TRUE(m.action("aStartPanel").Enabled);
  EXPECT_FALSE(m.action("aStopPanel").Enabled);
}

}  // namespace
}  // namespace vantrel::test
