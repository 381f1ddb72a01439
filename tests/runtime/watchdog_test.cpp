// The watchdog of a running panel over the fake platform: which endings bring a program
// back, after how long, when it is given up, and the running / expected count.
#include <gtest/gtest.h>

#include <algorithm>

#include "runtime/RunState.h"
#include "support/MainFixture.h"

namespace vantrel::test {
namespace {

using Kind = ProcessExit::Kind;

InstrumentRow row(const std::string& caption, const std::string& port, const std::string& path) {
  InstrumentRow r;
  r.Checked = true;
  r.setCaption(caption);
  r.setColumns({port, path, "224.11.5.62", "45000", "1", "1"});
  return r;
}

// withApplication adds a third checked row whose program is /usr/bin/map, marked "App" in the port
// column.
struct Running : MainFixture {
  TfrmMain& m;
  explicit Running(bool withApplication = false) : m(create()) {
    makePanel("Cessna");
    loadedOf(m).Name = "Cessna";
    settingsOf(m).XPlanePopOutChecking = false;
    m.UpdateStartAction(m.CurrentPanel());
    loadedOf(m).Instruments.add(row("Airspeed", "47000", "Instruments_Brantic\\P@ASI.exe"));
    loadedOf(m).Instruments.add(row("Altimeter", "47001", "Instruments_Brantic\\P@ALT.exe"));
    if (withApplication) {
      InstrumentRow app;
      app.Checked = true;
      app.setCaption("Moving map");
      app.setColumns({"App", "/usr/bin/map", "", "", "", ""});
      loadedOf(m).Instruments.add(app);
    }
  }
  // ASSERT in a void helper returns only from the helper; the test goes on after a failure.
  void start() {
    m.aStartPanelExecute();
    ASSERT_TRUE(m.TimerWatchdog.Enabled);
  }
  // The handle now in the process list for the program whose line holds text.
  ProcessHandle handleOf(const std::string& text) const {
    for (ProcessHandle h : m.ProcessList())
      for (const auto& p : platform.processes)
        if (p.handle == h && p.commandLine.find(text) != std::string::npos) return h;
    return 0;
  }
  // Counts every started command line containing text, so the first start and each restart are
  // included.
  int startsOf(const std::string& text) const {
    const auto lines = platform.startedCommandLines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(text) != std::string::npos;
    }));
  }
  // Moves the fake clock and then runs one watchdog tick directly, so the test decides every point
  // in time.
  void tickAt(std::int64_t ms) {
    platform.clock = ms;
    m.TimerWatchdogTimer();
  }
};

TEST(Watchdog, ACrashIsStartedAgainWithTheSameLineAfterAGrowingDelay) {
  Running f;
  f.start();
  const ProcessHandle first = f.handleOf("P@ASI.exe");
  const std::string line = f.platform.processes[1].commandLine;
  EXPECT_EQ(f.m.sbMain[0].Text, "Running: 2 / 2");

  // Crash, restart: the delay doubles with each crash; the count shows the hole meanwhile.
  std::int64_t now = 1000;
  ProcessHandle current = first;
  // Crashes at 1000, 2500 and 4500 bring the program back at exactly 1500, 3500 and 6500, never
  // one millisecond earlier.
  for (int delay : {500, 1000, 2000}) {
    f.platform.endProcess(current, Kind::Crashed, 11);
    f.tickAt(now);
    EXPECT_EQ(f.m.sbMain[0].Text, "Running: 1 / 2");
    EXPECT_NE(f.m.sbMain[1].Text.find("Airspeed ended by signal 11"), std::string::npos)
        << f.m.sbMain[1].Text;
    f.tickAt(now + delay - 1);
    EXPECT_EQ(f.handleOf("P@ASI.exe"), 0u) << "not before " << delay << " ms";
    f.tickAt(now + delay);
    current = f.handleOf("P@ASI.exe");
    ASSERT_NE(current, 0u) << "after " << delay << " ms";
    EXPECT_EQ(f.platform.processes.back().commandLine, line);
    EXPECT_EQ(f.m.sbMain[0].Text, "Running: 2 / 2");
    // Each next crash comes 1000 ms after the restart.
    now += delay + 1000;
  }
  // The crashed copies were let go of (their groups ended), and the new one is on record.
  for (const auto& p : f.platform.processes)
    if (p.commandLine == line && p.handle != current) {
      EXPECT_TRUE(p.closed) << p.handle;
    }
  RunState state;
  ASSERT_TRUE(readRunState(f.dataFolder(), state));
  EXPECT_TRUE(std::any_of(
      state.processes.begin(), state.processes.end(),
      [&](const ProcessIdentity& id) { return id.pid == static_cast<std::int64_t>(current); }));

  // The fourth crash within the minute: left stopped, said once.
  f.platform.endProcess(current, Kind::Crashed, 11);
  f.tickAt(now);
  EXPECT_EQ(f.m.sbMain[1].Text, "Airspeed crashed 4 times within a minute and was left stopped");
  for (int i = 1; i <= 100; ++i) f.tickAt(now + i * 1000);
  // One first start plus three restarts; 100 more seconds of ticks add none.
  EXPECT_EQ(f.startsOf("P@ASI.exe"), 4);
  EXPECT_EQ(f.m.sbMain[0].Text, "Running: 1 / 2");
  f.m.aStopPanelExecute();
  EXPECT_EQ(f.m.sbMain[0].Text, "");
  // After Stop the count is the default RunCount and the status text is empty.
  EXPECT_EQ(f.m.RunningInstruments(), RunCount{});
}

// Each crash comes 61000 ms after the one before, so no two share a minute. The restart is back by
// +500 each time, and eight crashes give 9 starts.
TEST(Watchdog, CrashesFartherApartThanAMinuteAreNeverGivenUp) {
  Running f;
  f.start();
  std::int64_t now = 0;
  for (int i = 0; i < 8; ++i) {
    now += 61000;
    f.platform.endProcess(f.handleOf("P@ALT.exe"), Kind::Crashed, 6);
    f.tickAt(now);
    f.tickAt(now + 500);
    ASSERT_NE(f.handleOf("P@ALT.exe"), 0u) << "crash " << i;
  }
  EXPECT_EQ(f.startsOf("P@ALT.exe"), 9);
  f.m.aStopPanelExecute();
}

struct EndingCase {
  const char* name;
  Kind kind;
  bool restartSetting;
  bool applicationSetting;
  // The command-line text of the program whose process is ended.
  const char* program;  // whose process ends
  bool restarted;
};

class WatchdogEndings : public testing::TestWithParam<EndingCase> {};

TEST_P(WatchdogEndings, OnlyAWatchedCrashComesBack) {
  const EndingCase& c = GetParam();
  Running f(true);
  settingsOf(f.m).NoThirdPartyApp = true;
  settingsOf(f.m).RestartCrashedInstruments = c.restartSetting;
  settingsOf(f.m).RestartCrashedApplications = c.applicationSetting;
  f.start();
  const int before = f.startsOf(c.program);
  f.platform.endProcess(f.handleOf(c.program), c.kind, c.kind == Kind::Crashed ? 11 : 0);
  // Twenty-one ticks of 250 ms move the clock 5250 ms, well past the first restart delay of 500.
  for (int ms = 0; ms <= 5000; ms += 250) f.tickAt(f.platform.clock + 250);
  EXPECT_EQ(f.startsOf(c.program), before + (c.restarted ? 1 : 0));
  // Ended for good, it is a hole in the count; it is not asked about.
  EXPECT_EQ(f.m.RunningInstruments(), (RunCount{c.restarted ? 3 : 2, 3}));
  f.ui.verifyDone();
  f.m.aStopPanelExecute();
}

// An instrument comes back only after a crash with RestartCrashedInstruments on; the application
// needs both settings on; an exit never brings anything back.
INSTANTIATE_TEST_SUITE_P(
    Table, WatchdogEndings,
    testing::Values(
        EndingCase{"InstrumentCrash", Kind::Crashed, true, false, "P@ASI.exe", true},
        EndingCase{"InstrumentClosed", Kind::Exited, true, false, "P@ASI.exe", false},
        EndingCase{"WatchdogOff", Kind::Crashed, false, false, "P@ASI.exe", false},
        EndingCase{"ApplicationCrash", Kind::Crashed, true, false, "/usr/bin/map", false},
        EndingCase{"ApplicationAsked", Kind::Crashed, true, true, "/usr/bin/map", true},
        EndingCase{"ApplicationAskedOff", Kind::Crashed, false, true, "/usr/bin/map", false}),
    [](const testing::TestParamInfo<EndingCase>& i) { return i.param.name; });

// Ended at 100, the background is back at 600, and the count stays 2 / 2 throughout.
TEST(Watchdog, TheBackgroundComesBackAndIsNotCounted) {
  Running f;
  f.start();
  const ProcessHandle background = f.handleOf("Scrimlay.exe");
  ASSERT_NE(background, 0u);
  f.platform.endProcess(background, Kind::Crashed, 11);
  f.tickAt(100);
  EXPECT_EQ(f.m.RunningInstruments(), (RunCount{2, 2}));
  f.tickAt(600);
  EXPECT_NE(f.handleOf("Scrimlay.exe"), 0u);
  EXPECT_EQ(f.m.ProcessList().front(), f.handleOf("Scrimlay.exe")) << "keeps its place";
  f.m.aStopPanelExecute();
}

// canStart refuses ASI from now on. Ticks every 100 ms for 30 s show that failed starts also lead
// to "left stopped".
TEST(Watchdog, AProgramThatCannotStartAgainIsGivenUpToo) {
  Running f;
  f.start();
  f.platform.canStart = [](const std::string& line) {
    return line.find("P@ASI.exe") == std::string::npos;
  };
  f.platform.endProcess(f.handleOf("P@ASI.exe"), Kind::Crashed, 11);
  for (int ms = 100; ms <= 30000; ms += 100) f.tickAt(ms);
  EXPECT_NE(f.m.sbMain[1].Text.find("left stopped"), std::string::npos) << f.m.sbMain[1].Text;
  f.m.aStopPanelExecute();
}

TEST(Watchdog, NothingStartsAfterStopEvenWithARestartDue) {
  Running f;
  f.start();
  f.platform.endProcess(f.handleOf("P@ASI.exe"), Kind::Crashed, 11);
  // The restart is due at 600, after the Stop below.
  f.tickAt(100);  // the restart waits for 600
  const std::size_t started = f.platform.processes.size();
  f.m.aStopPanelExecute();
  // The late ticks after Stop must still start nothing, even with the restart due.
  EXPECT_FALSE(f.m.TimerWatchdog.Enabled);
  // A tick the view had queued before Stop comes late.
  for (int ms = 200; ms <= 5000; ms += 100) f.tickAt(ms);
  EXPECT_EQ(f.platform.processes.size(), started);
  EXPECT_TRUE(f.platform.runningProcesses().empty());
}

}  // namespace
}  // namespace vantrel::test
