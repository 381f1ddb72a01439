// The watchdog and the leftovers of a killed manager, with real processes: instruments that
// replace themselves with another program after their start, crashes by a signal, a clean
// exit, a crash loop, and crashes during a Stop and during a panel switch.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <iostream>
#include <set>

#include "app/TestSeam.h"
#include "app/TfrmMain.h"
#include "platform/posix/PosixPlatform.h"
#include "runtime/RunState.h"
#include "platform/platform_test_util.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

namespace vantrel {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Keeps the real POSIX process handling but points the executable path and the application data
// folder at temporary directories. It also fixes the local address list and the decimal separator,
// so the host's own settings don't reach the manager.
class HostPlatform : public PosixPlatform {
 public:
  std::string exe, appData;
  std::string applicationDataFolder() override { return appData; }
  std::string executablePath() override { return exe; }
  std::vector<std::string> localIPv4Addresses() override { return {"127.0.0.1"}; }
  char decimalSeparator() override { return '.'; }
  // No desktop session here to take these.
  void setExecutionState(std::uint32_t) override {}
  bool screenSaverActive() override { return false; }
  void setScreenSaverActive(bool) override {}
  void minimizeAllWindows() override {}
};

// Builds a checked row whose first two columns are the port and the program path relative to the
// program directory, written with backslashes as a panel stores them. The tests read each launch's
// recorded arguments and find the port at index 1 and the panel name at index 2; that is how they
// tell copies apart.
InstrumentRow row(const std::string& caption, const std::string& port, const std::string& path) {
  InstrumentRow r;
  r.Checked = true;
  r.setCaption(caption);
  r.setColumns({port, path, "224.11.5.62", "45000", "1", "1"});
  return r;
}

// Members are destroyed in reverse order, so m goes before keepAwake and platform, which it holds
// by reference. keepAwake is declared after platform because it is built from it.
struct WatchedPanel {
  TempDir program, home, records;
  ScopedEnv env;
  HostPlatform platform;
  test::ScriptedUi ui;
  TSystemCritical keepAwake{platform};
  std::unique_ptr<TfrmMain> m;

  WatchedPanel() {
    // A crash here leaves no core file behind.
    rlimit none{0, 0};
    // SIGSEGV and SIGABRT, sent below, would otherwise write a core dump for every crash of the
    // crash loop.
    setrlimit(RLIMIT_CORE, &none);
    // Every recorder writes its arguments into this directory; the other two variables are cleared
    // so values from the surrounding environment can't change how the recorders behave.
    env.set("VANTREL_RECORD_DIR", records.path());
    env.set("VANTREL_RECORD_EXIT", std::nullopt);
    env.set("VANTREL_RECORD_IGNORE_TERM", std::nullopt);
    platform.exe = program / "vantrel";
    platform.appData = home.path();
    // Must exist before link or script create programs inside it.
    std::filesystem::create_directories(program / "Instruments_Brantic");
    m = std::make_unique<TfrmMain>(platform, ui, keepAwake, std::vector<std::string>{});
    m->FormCreate();
    settingsOf(*m).XPlanePopOutChecking = false;
    for (const char* name : {"My Panel", "Other"})
      std::filesystem::create_directories(m->IniPath() + "/Panel_" + name);
    load("My Panel");
  }
  ~WatchedPanel() {
    // Stops a panel the test left running, so no instrument outlives the test process.
    if (m && m->action("aStopPanel").Enabled) m->aStopPanelExecute();
  }
  void load(const std::string& panel) {
    loadedOf(*m).Name = panel;
    // Rows from the previously loaded panel are dropped, so each test adds only its own
    // instruments after a load.
    loadedOf(*m).Instruments.clear();
    m->UpdateStartAction(panel);
  }
  void link(const std::string& rel) {
    std::filesystem::create_symlink(testing::RecordingInstrument, program / rel);
  }
  // A program that is a shell script: body, then (unless it ends first) the recorder in
  // its place, with the same number.
  void script(const std::string& rel, const std::string& body) {
    // The final exec keeps the shell's pid, so the recorder writes its arguments under the pid the
    // manager started.
    const std::string path = program / rel;
    test::writeFile(
        path, "#!/bin/sh\n" + body + "\nexec '" + testing::RecordingInstrument + "' \"$@\"\n");
    chmod(path.c_str(), 0755);
  }
  int pidAt(std::size_t i) const { return platform.pidOf(m->ProcessList().at(i)); }
  // Ticks the watchdog as the window's timer does, for ms.
  void runFor(int ms) {
    // With a 50 ms sleep per tick, runFor(5000) gives the watchdog about 100 ticks.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      m->TimerWatchdogTimer();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // Every program that recorded its arguments, by pid.
  std::map<int, std::vector<std::string>> recorded() const {
    std::map<int, std::vector<std::string>> out;
    // Each recorder leaves "<pid>.args"; the stem is parsed as the pid, and any other extension is
    // skipped.
    for (const auto& e : std::filesystem::directory_iterator(records.path())) {
      if (e.path().extension() != ".args") continue;
      const int pid = std::stoi(e.path().stem().string());
      if (auto args = testing::readArgs(records.path(), pid)) out[pid] = *args;
    }
    return out;
  }
  // Recorded programs still alive whose token at index is value.
  std::vector<int> alive(std::size_t index, const std::string& value) const {
    std::vector<int> out;
    for (const auto& [pid, args] : recorded())
      if (args.size() > index && args[index] == value && !testing::isDead(pid)) out.push_back(pid);
    return out;
  }
  // Counts dead programs as well, so it gives how many times a program was started with that
  // token.
  int recordedWith(std::size_t index, const std::string& value) const {
    int n = 0;
    for (const auto& [pid, args] : recorded())
      if (args.size() > index && args[index] == value) ++n;
    return n;
  }
};

// The forked child plays the manager and dies by SIGKILL, so no Stop runs and the run-state file
// stays on disk. The parent's copy of the manager never started anything, so it learns of the
// leftovers only from that file.
TEST(KilledManager, NextStartEndsSelfReplacingInstrumentsOnceAndRunsOneCopy) {
  WatchedPanel p;
  // Each program is a script that replaces itself only after the run-state file was
  // written, the way a launcher or an interpreter does.
  p.script("Scrimlay.exe", "sleep 0.3");
  p.script("Instruments_Brantic/P@Exec.exe", "sleep 0.3");
  // And one that goes through a launcher on its way.
  const std::string launcher = p.program / "Instruments_Brantic/P@Env.exe";
  // The "/usr/bin/env" launcher adds an extra program between the script and the recorder.
  test::writeFile(launcher, "#!/usr/bin/env sh\nsleep 0.3\nexec /usr/bin/env '" +
                                testing::RecordingInstrument + "' \"$@\"\n");
  chmod(launcher.c_str(), 0755);
  loadedOf(*p.m).Instruments.add(row("Exec", "47000", "Instruments_Brantic\\P@Exec.exe"));
  loadedOf(*p.m).Instruments.add(row("Env", "47001", "Instruments_Brantic\\P@Env.exe"));

  const pid_t manager = fork();
  ASSERT_GE(manager, 0);
  if (manager == 0) {
    p.m->aStartPanelExecute();
    // Killed once every program has replaced itself.
    for (std::size_t i = 0; i < p.m->ProcessList().size(); ++i)
      testing::waitForArgs(p.records.path(), p.pidAt(i));
    raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(manager, &status, 0), manager);
  ASSERT_TRUE(WIFSIGNALED(status));

  RunState left;
  ASSERT_TRUE(readRunState(p.m->IniPath(), left));
  // Three entries: the background program and the two instruments.
  ASSERT_EQ(left.processes.size(), 3u);
  const std::string recorder = std::filesystem::canonical(testing::RecordingInstrument).string();
  for (const ProcessIdentity& id : left.processes) {
    // The identity was taken while the script ran, so the program named is the script, not the
    // recorder; isRunning must still accept the process after its exec.
    EXPECT_NE(id.program, recorder) << "written before the program replaced itself";
    ASSERT_TRUE(testing::waitForArgs(p.records.path(), static_cast<int>(id.pid)));
    EXPECT_TRUE(p.platform.isRunning(id)) << id.pid << " is the same process after its exec";
  }

  // This Start has to end the three leftovers before launching new copies.
  p.m->aStartPanelExecute();
  for (const ProcessIdentity& id : left.processes)
    EXPECT_TRUE(testing::isDead(static_cast<int>(id.pid))) << id.pid << " runs beside its copy";
  for (std::size_t i = 0; i < p.m->ProcessList().size(); ++i)
    ASSERT_TRUE(testing::waitForArgs(p.records.path(), p.pidAt(i)));
  // Exactly one copy of each: the background and the two instruments.
  EXPECT_EQ(p.alive(1, "0").size(), 1u);
  EXPECT_EQ(p.alive(1, "47000").size(), 1u);
  EXPECT_EQ(p.alive(1, "47001").size(), 1u);

  p.m->aStopPanelExecute();
  // Includes the leftovers killed by the second Start, so every recorded pid must be dead within
  // two seconds.
  for (const auto& [pid, args] : p.recorded())
    EXPECT_TRUE(testing::waitUntil([pid = pid] { return testing::isDead(pid); }, 2000)) << pid;
}

TEST(Watchdog, ASegfaultedInstrumentRunsAgainWithinTwoSecondsWithTheSameArguments) {
  WatchedPanel p;
  // Without the background, slot 0 holds the only instrument.
  loadedOf(*p.m).Panel.ShowBackground = false;
  p.link("Instruments_Brantic/P@ASI.exe");
  loadedOf(*p.m).Instruments.add(row("Airspeed", "47000", "Instruments_Brantic\\P@ASI.exe"));
  p.m->aStartPanelExecute();
  const int first = p.pidAt(0);
  const auto args = testing::waitForArgs(p.records.path(), first);
  ASSERT_TRUE(args);
  EXPECT_EQ(p.m->sbMain[0].Text, "Running: 1 / 1");

  const auto crashed = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(first, SIGSEGV), 0);
  std::optional<std::vector<std::string>> again;
  // Each pass ticks for about 50 ms, then accepts slot 0 only once it holds a different, nonzero
  // pid that has already recorded its arguments.
  while (std::chrono::steady_clock::now() - crashed < std::chrono::seconds(2)) {
    p.runFor(50);
    const int now = p.pidAt(0);
    if (now != 0 && now != first && (again = testing::readArgs(p.records.path(), now))) break;
  }
  ASSERT_TRUE(again) << "not running again within two seconds";
  std::cout << "SIGSEGV to running again: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - crashed)
                   .count()
            << " ms\n";
  EXPECT_EQ(*again, *args);
  EXPECT_TRUE(testing::isGone(first)) << "the crashed copy is reaped";
  // Status bar field 1 reports the crash and names the signal.
  EXPECT_NE(p.m->sbMain[1].Text.find("SIGSEGV"), std::string::npos) << p.m->sbMain[1].Text;
  EXPECT_EQ(p.m->sbMain[0].Text, "Running: 1 / 1");
}

TEST(Watchdog, AClosedInstrumentStaysClosedAndACrashLoopIsGivenUpOnce) {
  WatchedPanel p;
  loadedOf(*p.m).Panel.ShowBackground = false;
  // The exported variable makes the recorder exit cleanly once it has run.
  p.script("Instruments_Brantic/P@Quit.exe", "VANTREL_RECORD_EXIT=1; export VANTREL_RECORD_EXIT");
  // The shell kills itself before it reaches its exec, so this instrument never records anything.
  p.script("Instruments_Brantic/P@Loop.exe", "kill -SEGV $$");
  loadedOf(*p.m).Instruments.add(row("Quits", "47000", "Instruments_Brantic\\P@Quit.exe"));
  loadedOf(*p.m).Instruments.add(row("Loops", "47001", "Instruments_Brantic\\P@Loop.exe"));
  p.m->aStartPanelExecute();
  // "Loops" sorts before "Quits", so slot 1 is the quitting instrument and the only one that
  // records arguments.
  ASSERT_TRUE(testing::waitForArgs(p.records.path(), p.pidAt(1))) << "rows sort by caption";

  // 0.5 + 1 + 2 seconds of delays, then the fourth crash within the minute.
  p.runFor(5000);
  EXPECT_EQ(p.m->sbMain[1].Text, "Loops crashed 4 times within a minute and was left stopped");
  EXPECT_EQ(p.recordedWith(1, "47000"), 1) << "a clean exit is not restarted";
  EXPECT_EQ(p.m->sbMain[0].Text, "Running: 0 / 2");
  // Takes the child count once the manager has given up, then checks it stays the same through two
  // more seconds of ticks.
  const std::size_t children = testing::childrenOf(getpid()).size();
  p.runFor(2000);
  EXPECT_EQ(testing::childrenOf(getpid()).size(), children) << "nothing more is started";
  p.ui.verifyDone();
}

TEST(Watchdog, ACrashDuringStopLeavesNothingRunning) {
  WatchedPanel p;
  p.link("Scrimlay.exe");
  p.link("Instruments_Brantic/P@ASI.exe");
  p.link("Instruments_Brantic/P@ALT.exe");
  loadedOf(*p.m).Instruments.add(row("Airspeed", "47000", "Instruments_Brantic\\P@ASI.exe"));
  loadedOf(*p.m).Instruments.add(row("Altimeter", "47001", "Instruments_Brantic\\P@ALT.exe"));
  p.m->aStartPanelExecute();
  // Slot 0 is the background; Airspeed and Altimeter follow in caption order.
  for (std::size_t i = 0; i < 3; ++i)
    ASSERT_TRUE(testing::waitForArgs(p.records.path(), p.pidAt(i)));
  // One crashed and waits for its restart, one crashes as Stop begins.
  ASSERT_EQ(kill(p.pidAt(1), SIGSEGV), 0);
  ASSERT_TRUE(testing::waitUntil([&] { return testing::isDead(p.pidAt(1)); }, 2000));
  // A single tick notices the crash and empties slot 1 while its restart delay runs.
  p.m->TimerWatchdogTimer();
  ASSERT_EQ(p.m->ProcessList().at(1), 0u) << "waiting for its restart";
  // Altimeter dies just before Stop, so Stop meets one slot already empty and one process that has
  // crashed and is not yet reaped.
  ASSERT_EQ(kill(p.pidAt(2), SIGABRT), 0);
  p.m->aStopPanelExecute();
  // Ticks the view had queued come late.
  p.runFor(1500);
  EXPECT_TRUE(testing::waitUntil([&] { return testing::childrenOf(getpid()).empty(); }, 2000));
  EXPECT_TRUE(p.alive(2, "My Panel").empty());
  // Airspeed was launched only once, so its pending restart never happened after Stop.
  EXPECT_EQ(p.recordedWith(1, "47000"), 1);
}

TEST(Watchdog, ACrashDuringASwitchIsNotStartedAgainInTheNextPanel) {
  WatchedPanel p;
  loadedOf(*p.m).Panel.ShowBackground = false;
  p.link("Instruments_Brantic/P@ASI.exe");
  loadedOf(*p.m).Instruments.add(row("Airspeed", "47000", "Instruments_Brantic\\P@ASI.exe"));
  p.m->aStartPanelExecute();
  const int old = p.pidAt(0);
  ASSERT_TRUE(testing::waitForArgs(p.records.path(), old));

  // The old panel's instrument crashes just as the simulator asks for another panel.
  ASSERT_EQ(kill(old, SIGSEGV), 0);
  ASSERT_TRUE(testing::waitUntil([&] { return testing::isDead(old); }, 2000));
  // The switch flag stays set across Stop, load and Start, as during a panel switch the simulator
  // asks for.
  p.m->SetSwitchFlag(true);
  p.m->aStopPanelExecute();
  p.load("Other");
  // A different port lets the new panel's instrument be told apart from the old one.
  loadedOf(*p.m).Instruments.add(row("Airspeed", "47100", "Instruments_Brantic\\P@ASI.exe"));
  p.m->aStartPanelExecute();
  p.m->SetSwitchFlag(false);
  ASSERT_TRUE(testing::waitForArgs(p.records.path(), p.pidAt(0)));

  p.runFor(1500);
  // One launch for "My Panel" means the crash before the switch was not restarted under the new
  // panel.
  EXPECT_EQ(p.recordedWith(2, "My Panel"), 1) << "the old panel's instrument came back";
  EXPECT_EQ(p.alive(2, "Other").size(), 1u);
  EXPECT_EQ(p.m->sbMain[0].Text, "Running: 1 / 1");
  p.m->aStopPanelExecute();
  // Stop must leave the test process with no children at all.
  EXPECT_TRUE(testing::waitUntil([&] { return testing::childrenOf(getpid()).empty(); }, 2000));
}

}  // namespace
}  // namespace vantrel
#endif
