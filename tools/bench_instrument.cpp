// bench_instrument: a sample instrument under a 20 Hz feed against the floor, a minimal Qt
// widget repainting at 20 Hz (bench_floor_widget), and the same instrument at rest.
//
//   sudo build/bin/bench_instrument [rounds] [seconds per measurement] [copies]
//
// copies (default 1) of each run side by side, as the instruments of a panel do; figures
// are per process, so shared libraries count once per copies processes.
// Runs in a network namespace of its own (loopback only; it must be root to make one) so
// the feed goes nowhere else. Both programs run on Qt's offscreen platform, one after the
// other, round by round: CPU is the time on a core over the measurement (all threads,
// from /proc/PID/task/*/schedstat), PSS from /proc/PID/smaps_rollup at its end. Prints
// min / median / max and the ratios taken round by round; then both run at once, the CPU
// of each measured over the same seconds and the PSS of each at the same moment (the
// share of a library page depends on who else maps it just then).
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchStats.h"
#include "platform/posix/PosixPlatform.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kPort = 45210;
const char* const kGroup = "239.7.7.50";

// Nanoseconds on a CPU, all threads together.
double cpuNs(pid_t pid) {
  double total = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "schedstat");
    double ns = 0;
    if (in >> ns) total += ns;
  }
  return total;
}

double pssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  double kb = 0;
  while (in >> key) {
    if (key == "Pss:") {
      in >> kb;
      return kb;
    }
    in.ignore(1 << 12, '\n');
  }
  return 0;
}

pid_t start(const std::vector<std::string>& args, const std::string& appData) {
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "APPDATA=" + appData,
                                  "HOME=" + appData};
  std::vector<char*> argv, envp;
  std::vector<std::string> a = args;
  for (std::string& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, a[0].c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
    std::perror(a[0].c_str());
    std::exit(1);
  }
  return pid;
}

void stop(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 200 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(10ms);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

struct Sample {
  double cpuPercent, pssMb;
};

// Measures the processes for span while feed() runs every 50 ms; per process.
template <class Feed>
Sample measure(const std::vector<pid_t>& pids, std::chrono::milliseconds span, Feed&& feed) {
  const auto t0 = bench::Clock::now();
  double c0 = 0;
  for (pid_t pid : pids) c0 += cpuNs(pid);
  auto next = t0;
  while (bench::Clock::now() - t0 < span) {
    feed();
    next += 50ms;
    std::this_thread::sleep_until(next);
  }
  const double wallNs = std::chrono::duration<double, std::nano>(bench::Clock::now() - t0).count();
  double c1 = 0, pss = 0;
  for (pid_t pid : pids) {
    c1 += cpuNs(pid);
    pss += pssKb(pid);
  }
  const double n = static_cast<double>(pids.size());
  return {100.0 * (c1 - c0) / wallNs / n, pss / 1024.0 / n};
}

// Per-process CPU of two sets measured over the same span, while feed() runs every 50 ms,
// and their PSS at its end, taken at the same moment for both.
template <class Feed>
std::pair<Sample, Sample> measureSideBySide(const std::vector<pid_t>& a,
                                            const std::vector<pid_t>& b,
                                            std::chrono::milliseconds span, Feed&& feed) {
  auto total = [](const std::vector<pid_t>& pids) {
    double ns = 0;
    for (pid_t pid : pids) ns += cpuNs(pid);
    return ns;
  };
  const auto t0 = bench::Clock::now();
  const double a0 = total(a), b0 = total(b);
  auto next = t0;
  while (bench::Clock::now() - t0 < span) {
    feed();
    next += 50ms;
    std::this_thread::sleep_until(next);
  }
  const double wallNs = std::chrono::duration<double, std::nano>(bench::Clock::now() - t0).count();
  auto pss = [](const std::vector<pid_t>& pids) {
    double kb = 0;
    for (pid_t pid : pids) kb += pssKb(pid);
    return kb / 1024.0 / static_cast<double>(pids.size());
  };
  const double cpuA = total(a), cpuB = total(b);
  return {Sample{100.0 * (cpuA - a0) / wallNs / static_cast<double>(a.size()), pss(a)},
          Sample{100.0 * (cpuB - b0) / wallNs / static_cast<double>(b.size()), pss(b)}};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int copies = argc > 3 ? std::clamp(std::atoi(argv[3]), 1, 30) : 1;
  if (unshare(CLONE_NEWNET) != 0) {
    std::perror("a network namespace of its own (run as root)");
    return 1;
  }
  if (std::system("ip link set lo up && ip route add 224.0.0.0/4 dev lo") != 0) return 1;

  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  const std::string instrument = (bin / "Instruments_Brantic" / "P@Airspeed.exe").string();
  const std::string floorProgram = (bin / "bench_floor_widget").string();
  const fs::path data =
      fs::temp_directory_path() / ("bench_instrument_" + std::to_string(getpid()));
  fs::create_directories(data / "Quorvane" / "Dexalune" / "Panel_Bench");
  const std::vector<std::string> line = {
      instrument, "49101", "Bench", "127.0.0.1", std::to_string(kPort), "1", "true",
      "0",        "false", "1",     kGroup};

  vantrel::PosixPlatform net;
  double t = 0;
  auto feed = [&] {
    t += 0.05;
    // Values that move every frame, as a simulator in flight sends them.
    net.sendMulticast(
        kGroup, kPort,
        "ias=" + std::to_string(110 + 30 * std::sin(t)) + ";alt=3500;hdg=270;rpm=2400");
  };
  const auto span = std::chrono::seconds(seconds);
  bench::Series instCpu, instPss, floorCpu, floorPss, restCpu, pairInst, pairFloor, pairInstPss,
      pairFloorPss;
  for (int r = 0; r < rounds; ++r) {
    {
      std::vector<pid_t> pids;
      for (int c = 0; c < copies; ++c) {
        std::vector<std::string> copy = line;
        copy[9] = std::to_string(c + 1);  // the instance number
        pids.push_back(start(copy, data.string()));
      }
      // Started, shown and past its first frames: the steady state is measured.
      std::this_thread::sleep_for(3500ms);
      const Sample s = measure(pids, span, feed);
      instCpu.add(s.cpuPercent);
      instPss.add(s.pssMb);
      // No feed any more: after the needles settle it rests.
      std::this_thread::sleep_for(3s);
      restCpu.add(measure(pids, span, [] {}).cpuPercent);
      for (pid_t pid : pids) stop(pid);
    }
    {
      std::vector<pid_t> pids;
      for (int c = 0; c < copies; ++c) pids.push_back(start({floorProgram}, data.string()));
      std::this_thread::sleep_for(3500ms);
      const Sample s = measure(pids, span, [] {});
      floorCpu.add(s.cpuPercent);
      floorPss.add(s.pssMb);
      for (pid_t pid : pids) stop(pid);
    }
    {
      // Both at once, so that the load of the machine weighs on both alike.
      std::vector<pid_t> inst, floors;
      for (int c = 0; c < copies; ++c) {
        std::vector<std::string> copy = line;
        copy[9] = std::to_string(c + 1);
        inst.push_back(start(copy, data.string()));
        floors.push_back(start({floorProgram}, data.string()));
      }
      std::this_thread::sleep_for(3500ms);
      const auto [i, f] = measureSideBySide(inst, floors, span, feed);
      pairInst.add(i.cpuPercent);
      pairFloor.add(f.cpuPercent);
      pairInstPss.add(i.pssMb);
      pairFloorPss.add(f.pssMb);
      for (pid_t pid : inst) stop(pid);
      for (pid_t pid : floors) stop(pid);
    }
    std::fprintf(stderr, "round %d of %d\n", r + 1, rounds);
  }
  fs::remove_all(data);

  std::printf(
      "Sample instrument (Airspeed, 240x240, offscreen) under a 20 Hz feed against a\n"
      "minimal Qt widget repainting at 20 Hz; %d rounds of %d s, %d of each at once,\n"
      "figures per process\n",
      rounds, seconds, copies);
  bench::printHeader("");
  bench::printRow("instrument CPU, 20 Hz feed", instCpu, "% of a core");
  bench::printRow("floor CPU, 20 Hz repaint", floorCpu, "% of a core");
  bench::printRatio("CPU instrument / floor", instCpu, floorCpu);
  bench::printRow("instrument CPU, side by side", pairInst, "% of a core");
  bench::printRow("floor CPU, side by side", pairFloor, "% of a core");
  bench::printRatio("CPU side by side", pairInst, pairFloor);
  bench::printRow("instrument PSS", instPss, "MB");
  bench::printRow("floor PSS", floorPss, "MB");
  bench::printRatio("PSS instrument / floor", instPss, floorPss);
  bench::printRow("instrument PSS, side by side", pairInstPss, "MB");
  bench::printRow("floor PSS, side by side", pairFloorPss, "MB");
  bench::printRatio("PSS side by side", pairInstPss, pairFloorPss);
  bench::printRow("instrument CPU at rest", restCpu, "% of a core");
  return 0;
}
