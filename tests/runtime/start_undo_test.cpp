// A start that fails part-way through taking the desktop leaves it as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <stdexcept>

#include "app/DesktopChanges.h"
#include "support/MainFixture.h"

namespace vantrel::test {
namespace {

constexpr std::uint32_t kAwakeOff = 0x80000000u;

// A loaded panel with one instrument, every desktop change of a start turned on.
struct Ready : MainFixture {
  TfrmMain& m;
  Ready() : m(create()) {
    makePanel("Cessna");
    loadedOf(m).Name = "Cessna";
    settingsOf(m).XPlanePopOutChecking = true;
    settingsOf(m).DeclutterDesktop = true;
    InstrumentRow row;
    row.Checked = true;
    row.setCaption("ASI");
    row.setColumns({"47000", "Instruments_Brantic\\P@ASI.exe", "224.11.5.62", "45000", "1", "1"});
    loadedOf(m).Instruments.add(row);
    m.UpdateStartAction(m.CurrentPanel());
  }

  // The desktop, the power state, the watcher, the window and the commands as before a start.
  void expectUntouched() const {
    EXPECT_TRUE(platform.processes.empty());
    EXPECT_TRUE(platform.screenSaver);
    EXPECT_FALSE(keepAwake->IsCritical());
    if (!platform.executionStates.empty()) {
      EXPECT_EQ(platform.executionStates.back(), kAwakeOff);
    }
    // A hide that failed half-way is answered with a show.
    if (!platform.desktopIconCalls.empty()) {
      EXPECT_TRUE(platform.desktopIconCalls.back());
    }
    EXPECT_FALSE(m.TimerXPlanePopOuts.Enabled);
    EXPECT_EQ(ui.minimizeCount, ui.restoreCount) << "the window is shown again";
    EXPECT_FALSE(ui.busy);
    EXPECT_TRUE(m.action("aStartPanel").Enabled);
    EXPECT_FALSE(m.action("aStopPanel").Enabled);
    for (const char* g :
         {"Panel", "Program", "Panels", "Instruments", "Networking", "Help", "Exchange"})
      EXPECT_TRUE(m.group(g)->Enabled) << g;
  }
};

struct FailingStep {
  const char* call;  // the desktop call that raises
  const char* message;
};

void PrintTo(const FailingStep& c, std::ostream* os) { *os << c.call; }

class FailedStart : public ::testing::TestWithParam<FailingStep> {};

TEST_P(FailedStart, LeavesTheDesktopAsItWasAndTheNextStartWorks) {
  const auto& c = GetParam();
  Ready f;
  if (std::string(c.call) == "minimizeMainWindow")
    f.ui.minimizeFailsOnce = true;
  else
    f.platform.failOnce = c.call;
  f.ui.expectMessage(c.message);
  f.m.execute("aStartPanel");
  f.expectUntouched();

  // Nothing of the failed start is left over for the next Start and Stop.
  f.m.execute("aStartPanel");
  EXPECT_TRUE(f.m.action("aStopPanel").Enabled);
  EXPECT_FALSE(f.platform.screenSaver);
  EXPECT_TRUE(f.keepAwake->IsCritical());
  EXPECT_EQ(f.platform.desktopIconCalls.back(), false);
  f.m.execute("aStopPanel");
  EXPECT_TRUE(f.platform.screenSaver);
  EXPECT_FALSE(f.keepAwake->IsCritical());
  EXPECT_EQ(f.platform.desktopIconCalls.back(), true);
  EXPECT_FALSE(f.m.TimerXPlanePopOuts.Enabled);
  f.ui.verifyDone();
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, FailedStart,
    ::testing::Values(FailingStep{"screenSaverActive", "screenSaverActive failed"},
                      FailingStep{"setScreenSaverActive", "setScreenSaverActive failed"},
                      FailingStep{"setExecutionState", "setExecutionState failed"},
                      FailingStep{"showDesktopIcons", "showDesktopIcons failed"},
                      FailingStep{"minimizeAllWindows", "minimizeAllWindows failed"},
                      FailingStep{"minimizeMainWindow", "minimize failed"}));

TEST(FailedStart, OfASwitchShowsTheIconsTheReplacedPanelHid) {
  Ready f;
  f.m.execute("aStartPanel");
  ASSERT_EQ(f.platform.desktopIconCalls, std::vector<bool>{false});
  // The switch stops the running panel and keeps its desktop for the next one, whose start
  // then fails: no panel runs, so nothing may stay hidden.
  f.m.SetSwitchFlag(true);
  f.m.aStopPanelExecute();
  f.platform.failOnce = "setExecutionState";
  EXPECT_THROW(f.m.aStartPanelExecute(), std::runtime_error);
  f.m.SetSwitchFlag(false);
  EXPECT_EQ(f.platform.desktopIconCalls, (std::vector<bool>{false, true}));
  EXPECT_TRUE(f.platform.screenSaver);
  EXPECT_FALSE(f.keepAwake->IsCritical());
  EXPECT_TRUE(f.m.action("aStartPanel").Enabled);
}

TEST(FailedStart, WhenTheCommandsCannotBeDisabledEveryEarlierStepIsUndone) {
  FakePlatform platform;
  ScriptedUi ui;
  TSystemCritical keepAwake(platform);
  TTimer popOuts;
  std::vector<bool> running;
  DesktopChanges desktop(platform, ui, keepAwake, popOuts, [&](bool on) {
    running.push_back(on);
    if (on) throw std::runtime_error("no ribbon");
  });
  try {
    DesktopChanges::StartSteps steps(desktop);
    desktop.watchPopOuts(500);
    desktop.turnOffScreenSaver();
    desktop.keepAwake();
    desktop.declutter();
    desktop.minimizeWindow();
    desktop.disableCommands();
    steps.keep();
    ADD_FAILURE() << "the start went through";
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(running, (std::vector<bool>{true, false}));
  EXPECT_EQ(platform.log, (std::vector<std::string>{"screensaver off", "execution 0x80000001",
                                                    "icons hide", "minimize all", "screensaver on",
                                                    "execution 0x80000000", "icons show"}));
  EXPECT_FALSE(popOuts.Enabled);
  EXPECT_EQ(ui.restoreCount, 1);
  EXPECT_FALSE(keepAwake.IsCritical());
}

}  // namespace
}  // namespace vantrel::test
