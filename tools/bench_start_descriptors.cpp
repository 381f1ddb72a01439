// Times the start of one more instrument through the platform while n instruments run
// (the platform holds a descriptor for each), interleaved round by round with a plain
// spawn of the same command line by a helper process that holds no descriptor but 0 to 2
// and its two pipes. Run by hand:
//   bench_start_descriptors [rounds] [running...]
// Defaults: 11 rounds after one warm-up round that is not counted; 0, 200 and 1000
// instruments running (the small stand-in bench_standin beside this program). Each round
// starts 20 instruments one after the other on each side and ends them after the clock;
// the platform goes first in even rounds. A start whose cost grows with the panel shows as
// a ratio that grows with n.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchStats.h"
#include "platform/posix/PosixPlatform.h"

extern char** environ;

namespace {

using bench::Series;
using vantrel::PosixPlatform;
using vantrel::ProcessHandle;

constexpr int kStartsPerRound = 20;

bool readAll(int fd, void* data, std::size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The helper: for every byte it reads, spawns the stand-in kStartsPerRound times with
// nothing but the spawn, answers the time that took, then ends and reaps them.
[[noreturn]] void helperLoop(int in, int out, const std::string& program) {
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("plain"), nullptr};
  char go = 0;
  while (read(in, &go, 1) == 1) {
    std::vector<pid_t> pids;
    const double ms = bench::wallMs([&] {
      for (int i = 0; i < kStartsPerRound; ++i) {
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) == 0) pids.push_back(pid);
      }
    });
    for (pid_t p : pids) kill(p, SIGKILL);
    for (pid_t p : pids) waitpid(p, nullptr, 0);
    if (write(out, &ms, sizeof ms) != sizeof ms) break;
  }
  _exit(0);
}

void pause(int ms) {
  timespec step{0, ms * 1000000L};
  nanosleep(&step, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = bench::standInProgram().string();
  if (access(program.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "the stand-in %s is missing: build the target bench_standin\n",
                 program.c_str());
    return 1;
  }
  // Forked before this process opens anything else.
  int toHelper[2], fromHelper[2];
  if (pipe2(toHelper, O_CLOEXEC) != 0 || pipe2(fromHelper, O_CLOEXEC) != 0) return 1;
  const pid_t helper = fork();
  if (helper < 0) return 1;
  if (helper == 0) {
    close(toHelper[1]);
    close(fromHelper[0]);
    helperLoop(toHelper[0], fromHelper[1], program);
  }
  close(toHelper[0]);
  close(fromHelper[1]);
  auto plainRound = [&] {
    const char go = 1;
    double ms = -1;
    if (write(toHelper[1], &go, 1) != 1 || !readAll(fromHelper[0], &ms, sizeof ms)) return -1.0;
    return ms;
  };

  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
  std::vector<int> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(std::max(0, std::atoi(argv[i])));
  if (counts.empty()) counts = {0, 200, 1000};

  const std::string commandLine = "\"" + program + "\" instrument";
  bool ok = true;
  std::printf(
      "one more instrument started while n run, %d starts a round, %d rounds, "
      "wall time per start\n",
      kStartsPerRound, rounds);
  bench::printHeader("");
  for (const int n : counts) {
    PosixPlatform platform;
    std::vector<ProcessHandle> running;
    for (int i = 0; i < n; ++i)
      if (const ProcessHandle h = platform.createProcess(commandLine)) running.push_back(h);
    if (running.size() != static_cast<std::size_t>(n)) {
      std::fprintf(stderr, "started %zu of %d\n", running.size(), n);
      ok = false;
    }
    Series starts, plains;
    auto platformRound = [&] {
      std::vector<ProcessHandle> more;
      const double ms = bench::wallMs([&] {
        for (int i = 0; i < kStartsPerRound; ++i)
          more.push_back(platform.createProcess(commandLine));
      });
      for (const ProcessHandle h : more) {
        platform.terminateProcess(h, 0);
        platform.closeProcess(h);
      }
      return ms;
    };
    for (int round = 0; round <= rounds && ok; ++round) {
      double s = 0, p = 0;
      if (round % 2 == 0) {
        s = platformRound();
        p = plainRound();
      } else {
        p = plainRound();
        s = platformRound();
      }
      if (p < 0) {
        std::fprintf(stderr, "the helper did not answer\n");
        ok = false;
      }
      if (round > 0) {
        starts.add(s / kStartsPerRound);
        plains.add(p / kStartsPerRound);
      }
      pause(20);  // the ended ones reaped before the next round
    }
    for (const ProcessHandle h : running) {
      platform.terminateProcess(h, 0);
      platform.closeProcess(h);
    }
    const std::string label = std::to_string(n) + " running: ";
    bench::printRow(label + "platform start", starts);
    bench::printRow(label + "plain spawn, no descriptors", plains);
    bench::printRatio(label + "ratio", starts, plains);
  }
  close(toHelper[1]);
  waitpid(helper, nullptr, 0);
  return ok ? 0 : 1;
}
