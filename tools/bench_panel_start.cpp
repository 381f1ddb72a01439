// Times Start and Stop of a panel on the real platform, interleaved round by round with a
// plain loop that spawns the same command lines and one that kills those processes. Run
// by hand:
//   bench_panel_start [rounds] [instruments...] [--mib N]
// Defaults: 11 rounds (after one warm-up round that is not counted), panels of 1 and of
// 200 instruments. The instruments are the small stand-in bench_standin beside this
// program (--mib N: each fills N MiB first, for large instruments). Start is timed from the
// command to its return, its saves of the settings file, the instrument list and the
// run-state file included; the plain loop only spawns. Stop is timed to its return; it
// kills every process and leaves the reaping to the platform's background reaper, so the
// plain loop only sends the kills and reaps after the clock has stopped. Both sets are
// killed only once every process of theirs has settled (started its program and gone to
// sleep), since a kill of a process still starting is almost free; the panel goes first
// in even rounds, the plain loops in odd ones.
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSpawn.h"
#include "BenchStats.h"
#include "app/TestSeam.h"
#include "app/TfrmMain.h"
#include "platform/CommandLine.h"
#include "platform/ConsoleUi.h"
#include "platform/posix/PosixPlatform.h"
#include "runtime/CommandLines.h"
#include "store/IniFile.h"
#include "store/PanelFolder.h"
#include "store/PanelMonitors.h"

namespace {

using namespace vantrel;
using bench::Clock;
using bench::Series;

// f's result, its wall time added to sum.
template <class F>
auto timed(double& sum, F&& f) {
  const auto t = Clock::now();
  auto r = f();
  sum += bench::msSince(t);
  return r;
}

class BenchPlatform : public PosixPlatform {
 public:
  std::string exe, appData;
  std::string applicationDataFolder() override { return appData; }
  std::string executablePath() override { return exe; }
  std::vector<std::string> localIPv4Addresses() override { return {"127.0.0.1"}; }

  // Where a Start's and a Stop's time goes besides the program's own files.
  double spawnMs = 0, desktopMs = 0, endMs = 0;
  void clear() { spawnMs = desktopMs = endMs = 0; }
  ProcessHandle createProcess(const ArgumentList& arguments) override {
    return timed(spawnMs, [&] { return PosixPlatform::createProcess(arguments); });
  }
  bool terminateProcess(ProcessHandle h, std::uint32_t code) override {
    return timed(endMs, [&] { return PosixPlatform::terminateProcess(h, code); });
  }
  void closeProcess(ProcessHandle h) override {
    timed(endMs, [&] {
      PosixPlatform::closeProcess(h);
      return 0;
    });
  }
  void setExecutionState(std::uint32_t flags) override {
    timed(desktopMs, [&] {
      PosixPlatform::setExecutionState(flags);
      return 0;
    });
  }
  bool screenSaverActive() override {
    return timed(desktopMs, [&] { return PosixPlatform::screenSaverActive(); });
  }
  void setScreenSaverActive(bool active) override {
    timed(desktopMs, [&] {
      PosixPlatform::setScreenSaverActive(active);
      return 0;
    });
  }
};

// Answers every prompt with its default and draws nothing, on one monitor.
class SilentUi : public ConsoleUi {
 public:
  ModalResult showModal(TForm&) override { return ModalResult::OK; }
  std::vector<MonitorInfo> monitors() override { return {{0, 0, 1920, 1080}}; }
  MonitorInfo desktop() override { return {0, 0, 1920, 1080}; }
};

bool gone(pid_t pid) { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }

// Waits (at most 30 s) until every process runs the stand-in and sleeps in it, so that
// no kill lands in a process that is still starting.
void waitSettled(const std::vector<pid_t>& pids) {
  const std::filesystem::path standIn = bench::standInProgram();
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  for (pid_t pid : pids) {
    const std::string base = "/proc/" + std::to_string(pid);
    while (Clock::now() < deadline) {
      std::error_code ec;
      const bool started = std::filesystem::read_symlink(base + "/exe", ec) == standIn;
      char state = 0;
      if (FILE* f = std::fopen((base + "/stat").c_str(), "r")) {
        // The name in parentheses is the stand-in's own, without blanks.
        if (std::fscanf(f, "%*d %*s %c", &state) != 1) state = 0;
        std::fclose(f);
      }
      if (started && state == 'S') break;
      timespec step{0, 500000};
      nanosleep(&step, nullptr);
    }
  }
}

// Waits (at most 30 s) until every process holds about megabytes MiB.
void waitFilled(const std::vector<pid_t>& pids, int megabytes) {
  if (megabytes == 0) return;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  for (pid_t pid : pids) {
    while (Clock::now() < deadline) {
      FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/statm").c_str(), "r");
      long size = 0, resident = 0;
      if (f) {
        if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
        std::fclose(f);
      }
      if (resident * sysconf(_SC_PAGESIZE) >= (static_cast<long>(megabytes) << 20) * 9 / 10) break;
      timespec step{0, 2000000};
      nanosleep(&step, nullptr);
    }
  }
}

// Bounded wait until the processes are gone for good; the number still there.
int waitGone(const std::vector<pid_t>& pids) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!std::all_of(pids.begin(), pids.end(), gone) && Clock::now() < deadline) {
    timespec step{0, 1000000};
    nanosleep(&step, nullptr);
  }
  return static_cast<int>(
      std::count_if(pids.begin(), pids.end(), [](pid_t p) { return !gone(p); }));
}

bool runCase(const std::filesystem::path& root, int instruments, int rounds, int megabytes) {
  const std::filesystem::path program = root / ("program" + std::to_string(instruments));
  std::filesystem::create_directories(program / "Instruments_Brantic");
  std::filesystem::create_directories(root / ("home" + std::to_string(instruments)));
  std::filesystem::create_symlink(bench::standInProgram(),
                                  program / "Instruments_Brantic" / "P@ASI.exe");

  BenchPlatform platform;
  platform.exe = (program / "vantrel").string();
  platform.appData = (root / ("home" + std::to_string(instruments))).string();
  SilentUi ui;
  TSystemCritical keepAwake(platform);
  TfrmMain m(platform, ui, keepAwake, {});
  m.FormCreate();
  settingsOf(m).XPlanePopOutChecking = false;
  loadedOf(m).Name = "Bench";
  loadedOf(m).Panel.ShowBackground = false;
  std::filesystem::create_directories(m.IniPath() + "/Panel_Bench");
  // The panel file as Panel Setup's OK leaves it: a Start reads its monitor table.
  {
    IniEdit panelFile(panelFilePath(m.IniPath(), "Bench"), FlagStyle::OneZero);
    panelFile.writeString("Config", "PanelName", "Bench");
    panelFile.writeBool("Config", "ShowBackground", false);
    panelFile.writeString("Config", "PanelMonitor", "0");
    writeMonitorSizes(panelFile, ui.monitors());
    writeMonitorIdentities(panelFile, ui.monitors());
    panelFile.writeInteger("Config", "FallbackMonitor", 0);
    panelFile.commit();
  }
  for (int i = 0; i < instruments; ++i) {
    InstrumentRow r;
    r.Checked = true;
    char caption[32];
    std::snprintf(caption, sizeof caption, "ASI %03d", i);
    r.setCaption(caption);
    r.setColumns({std::to_string(47000 + i), "Instruments_Brantic\\P@ASI.exe", "224.11.5.62",
                  "45000", "1,5", std::to_string(i + 1)});
    loadedOf(m).Instruments.add(r);
  }

  // The same command lines as Start's, split the same way, for the plain loops.
  if (!m.ResolveLocalAddress()) {
    std::fprintf(stderr, "no local address\n");
    return false;
  }
  const std::vector<std::vector<std::string>> argvs = bench::plainArgvs(m);

  Series starts, spawns, stops, kills, startSpawn, startDesktop, stopEnd, stopDesktop;
  // The panel: Start, its processes settled, Stop. False when Start did not start them all.
  auto panelRound = [&](bool counted) {
    platform.clear();
    const double start = bench::wallMs([&] { m.aStartPanelExecute(); });
    const double spawn = platform.spawnMs, desktop = platform.desktopMs;
    std::vector<pid_t> pids;
    for (const auto& h : m.ProcessList()) pids.push_back(platform.pidOf(h));
    if (pids.size() != static_cast<std::size_t>(instruments)) {
      std::fprintf(stderr, "started %zu of %d\n", pids.size(), instruments);
      m.aStopPanelExecute();
      return false;
    }
    waitSettled(pids);
    waitFilled(pids, megabytes);
    platform.clear();
    const double stop = bench::wallMs([&] { m.aStopPanelExecute(); });
    if (const int left = waitGone(pids))
      std::fprintf(stderr, "%d processes still there after Stop\n", left);
    if (counted) {
      starts.add(start);
      startSpawn.add(spawn);
      startDesktop.add(desktop);
      stops.add(stop);
      stopEnd.add(platform.endMs);
      stopDesktop.add(platform.desktopMs);
    }
    return true;
  };
  // The plain loops: spawn, settle, kill; reaped after the clock.
  auto plainRound = [&](bool counted) {
    std::vector<pid_t> plain;
    const double spawn = bench::wallMs([&] { plain = bench::spawnAll(argvs); });
    waitSettled(plain);
    waitFilled(plain, megabytes);
    const double killing = bench::wallMs([&] {
      for (pid_t p : plain) kill(p, SIGKILL);
    });
    for (pid_t p : plain) waitpid(p, nullptr, 0);
    if (counted) {
      spawns.add(spawn);
      kills.add(killing);
    }
  };
  // Round 0 warms both up and is not counted.
  for (int round = 0; round <= rounds; ++round) {
    const bool counted = round > 0;
    if (round % 2 == 0) {
      if (!panelRound(counted)) return false;
      plainRound(counted);
    } else {
      plainRound(counted);
      if (!panelRound(counted)) return false;
    }
  }

  std::printf("%d instrument%s of %d MiB, %d rounds, wall time\n", instruments,
              instruments == 1 ? "" : "s", megabytes, rounds);
  bench::printHeader("");
  bench::printRow("Start", starts);
  bench::printRow("  of which process starts", startSpawn);
  bench::printRow("  of which keep-awake, screen saver", startDesktop);
  bench::printRow("plain spawn loop", spawns);
  bench::printRatio("ratio Start / plain spawn", starts, spawns);
  bench::printRow("Stop", stops);
  bench::printRow("  of which ending the processes", stopEnd);
  bench::printRow("  of which keep-awake, screen saver", stopDesktop);
  bench::printRow("plain kill loop (reaped after)", kills);
  bench::printRatio("ratio Stop / plain kill", stops, kills);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 11, megabytes = 0;
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--mib") == 0 && i + 1 < argc) {
      megabytes = std::max(0, std::atoi(argv[++i]));
    } else if (i == 1) {
      rounds = std::max(1, std::atoi(argv[i]));
    } else {
      counts.push_back(std::max(1, std::atoi(argv[i])));
    }
  }
  if (counts.empty()) counts = {1, 200};
  if (!std::filesystem::exists(bench::standInProgram())) {
    std::fprintf(stderr, "the stand-in %s is missing: build the target bench_standin\n",
                 bench::standInProgram().c_str());
    return 1;
  }
  setenv("VANTREL_STANDIN_MB", std::to_string(megabytes).c_str(), 1);

  // In $TMPDIR (or /tmp): on a disk, so the syncs of the saves cost what they cost.
  std::string tmpl = (std::filesystem::temp_directory_path() / "vantrel-bench-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) return 1;
  const std::filesystem::path root = tmpl;
  bool ok = true;
  for (const int n : counts) ok = runCase(root, n, rounds, megabytes) && ok;
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return ok ? 0 : 1;
}
