// Times the switch of a running panel to another one on a command datagram, interleaved
// round by round with a plain loop that does the least a switch must: kill the processes
// of the last round's plain loop and spawn the same command lines anew. Run by hand,
// inside a private network namespace:
//   unshare -n sh -c 'ip link set lo up && ip route add 224.0.0.0/4 dev lo &&
//                     build/bin/bench_panel_switch [rounds] [instruments...]'
// Defaults: 11 rounds, panels of 1 and of 200 instruments (the small stand-in
// bench_standin beside this program). The switch is timed from the send of the datagram
// to the end of the work it hands the user-interface thread: lookup, list save, Stop,
// loading the panel, Start and the run-state write, all of which the interface waits for.
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "BenchSpawn.h"
#include "BenchStats.h"
#include "app/TfrmMain.h"
#include "platform/CommandLine.h"
#include "platform/ConsoleUi.h"
#include "platform/posix/PosixPlatform.h"
#include "runtime/CommandLines.h"
#include "store/InstrumentFile.h"

namespace {

using namespace vantrel;
using bench::Clock;
using bench::Series;

const char* const kGroup = "239.7.7.7";
constexpr int kPort = 48200;

class BenchPlatform : public PosixPlatform {
 public:
  std::string exe, appData;
  int startedCount = 0;
  std::string applicationDataFolder() override { return appData; }
  std::string executablePath() override { return exe; }
  std::vector<std::string> localIPv4Addresses() override { return {"127.0.0.1"}; }
  ProcessHandle createProcess(const ArgumentList& arguments) override {
    const ProcessHandle h = PosixPlatform::createProcess(arguments);
    if (h != 0) ++startedCount;
    return h;
  }
};

// Answers every prompt with its default; work for the user-interface thread waits in a
// queue that main drains, as the toolkit's event loop would.
class BenchUi : public ConsoleUi {
 public:
  ModalResult showModal(TForm&) override { return ModalResult::OK; }
  std::vector<MonitorInfo> monitors() override { return {{0, 0, 1920, 1080}}; }
  MonitorInfo desktop() override { return {0, 0, 1920, 1080}; }
  void runOnUiThread(std::function<void()> work) override {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(work));
    changed_.notify_all();
  }
  // Runs one piece of handed-over work; false when none came within timeoutMs.
  bool runNext(int timeoutMs) {
    std::function<void()> work;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return !queue_.empty(); }))
        return false;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
};

InstrumentList panelRows(const std::string& set, int instruments) {
  InstrumentList list;
  for (int i = 0; i < instruments; ++i) {
    InstrumentRow r;
    r.Checked = true;
    char caption[32];
    std::snprintf(caption, sizeof caption, "%s %03d", set.c_str(), i);
    r.setCaption(caption);
    r.setColumns({std::to_string(47000 + i), "Instruments_Brantic\\P@ASI.exe", kGroup, "45000",
                  "1,5", std::to_string(i + 1)});
    list.add(std::move(r));
  }
  return list;
}

void reapAll(std::vector<pid_t>& pids) {
  for (pid_t p : pids) waitpid(p, nullptr, 0);
  pids.clear();
}

bool runCase(const std::filesystem::path& root, int instruments, int rounds) {
  const std::filesystem::path base = root / std::to_string(instruments);
  const std::filesystem::path program = base / "program";
  std::filesystem::create_directories(program / "Instruments_Brantic");
  std::filesystem::create_symlink(bench::standInProgram(),
                                  program / "Instruments_Brantic" / "P@ASI.exe");
  const std::filesystem::path data = base / "home" / "Quorvane" / "Dexalune";
  const char* const panels[2][2] = {{"Alpha ALPHA", "ALPHA"}, {"Bravo BRAVO", "BRAVO"}};
  for (const auto& p : panels) {
    const std::filesystem::path folder = data / (std::string("Panel_") + p[0]);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / (std::string(p[0]) + ".cfg"))
        << instrumentFileText(panelRows(p[1], instruments), kGroup, "45000");
    std::ofstream(folder / (std::string(p[0]) + ".ini")) << "[Config]\nShowBackground=0\n";
  }
  std::ofstream(data / "vantrel.ini")
      << "[Config]\nMulticastGroup=" << kGroup << "\nListenPort=" << kPort
      << "\nPanelSwitching=yes\nXPlanePopOutChecking=no\nLastPanelUsed=" << panels[0][0] << "\n";

  BenchPlatform platform;
  platform.exe = (program / "vantrel").string();
  platform.appData = (base / "home").string();
  BenchUi ui;
  TSystemCritical keepAwake(platform);
  TfrmMain m(platform, ui, keepAwake, {"start"});
  m.FormCreate();
  m.FormShow();  // loads Alpha, starts listening, starts Alpha
  if (!m.listener().active() || !m.action("aStopPanel").Enabled) {
    std::fprintf(stderr, "the listener or the panel did not start\n");
    return false;
  }

  // The same command lines as Start's, split the same way, for the plain loop.
  const std::vector<std::vector<std::string>> argvs = bench::plainArgvs(m);
  std::vector<pid_t> plain = bench::spawnAll(argvs), killed;

  Series switches, loops;
  bool ok = true;
  for (int i = 0; i < rounds && ok; ++i) {
    const auto& target = panels[(i + 1) % 2];
    platform.startedCount = 0;
    const auto sent = Clock::now();
    const std::string problem =
        platform.sendMulticast(kGroup, kPort, std::string("PNL:") + target[1]);
    if (!problem.empty()) {
      std::fprintf(stderr, "cannot send: %s\n", problem.c_str());
      ok = false;
      break;
    }
    if (!ui.runNext(3000)) {
      std::fprintf(stderr, "switch %d: no datagram arrived\n", i);
      ok = false;
      break;
    }
    switches.add(bench::msSince(sent));
    if (m.CurrentPanel() != target[0] || platform.startedCount != instruments) {
      std::fprintf(stderr, "switch %d: now %s with %d started\n", i, m.CurrentPanel().c_str(),
                   platform.startedCount);
      ok = false;
      break;
    }

    // The plain loop: the old processes killed, the new ones spawned; the reaping comes
    // after the clock, as the platform reaps Stop's processes in the background.
    loops.add(bench::wallMs([&] {
      for (pid_t p : plain) kill(p, SIGKILL);
      killed = std::move(plain);
      plain = bench::spawnAll(argvs);
    }));
    reapAll(killed);
  }
  m.FormClose();
  for (pid_t p : plain) kill(p, SIGKILL);
  reapAll(plain);

  if (!switches.values.empty()) {
    std::printf("%d instrument%s a panel, %zu switches, wall time\n", instruments,
                instruments == 1 ? "" : "s", switches.values.size());
    bench::printHeader("");
    bench::printRow("switch: send to interface free", switches);
    bench::printRow("plain loop: kill old, spawn new", loops);
    bench::printRatio("ratio switch / plain", switches, loops);
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::onlyLoopback()) {
    std::fprintf(
        stderr,
        "bench_panel_switch sends datagrams: run it in a private network namespace\n"
        "  unshare -n sh -c 'ip link set lo up && ip route add 224.0.0.0/4 dev lo && %s'\n",
        argv[0]);
    return 2;
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
  std::vector<int> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(std::max(1, std::atoi(argv[i])));
  if (counts.empty()) counts = {1, 200};
  if (!std::filesystem::exists(bench::standInProgram())) {
    std::fprintf(stderr, "the stand-in %s is missing: build the target bench_standin\n",
                 bench::standInProgram().c_str());
    return 1;
  }

  // In $TMPDIR (or /tmp): on a disk, so the syncs of the saves cost what they cost.
  std::string tmpl = (std::filesystem::temp_directory_path() / "vantrel-bench-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) return 1;
  const std::filesystem::path root = tmpl;
  bool ok = true;
  for (const int n : counts) ok = runCase(root, n, rounds) && ok;
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return ok ? 0 : 1;
}
