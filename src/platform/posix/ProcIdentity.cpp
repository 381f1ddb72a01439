#include "platform/posix/ProcIdentity.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/posix/OwnedFd.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/posix/Spawn.h"

namespace vantrel::posix {

std::optional<std::string> readSmallFile(const std::string& path) {
  const OwnedFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  std::string text;
  char buf[1024];
  for (;;) {
    const ssize_t n = read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

namespace {

// The boot, so that a start time of one boot never matches one of the next.
const std::string& bootId() {
  static const std::string id = [] {
    std::string text = readSmallFile("/proc/sys/kernel/random/boot_id").value_or("");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }();
  return id;
}

// The blank-separated field at index (0 first) of text from position from; empty when
// there are fewer fields.
std::string_view fieldAt(std::string_view text, std::size_t from, int index) {
  std::size_t p = from;
  for (int i = 0;; ++i) {
    p = text.find_first_not_of(" \n", p);
    if (p == std::string_view::npos) return {};
    const std::size_t end = std::min(text.find_first_of(" \n", p), text.size());
    if (i == index) return text.substr(p, end - p);
    p = end;
  }
}

// The file a /proc link names; empty where it is not shown.
std::string programOf(const std::string& link) {
  char exe[PATH_MAX];
  const ssize_t n = readlink(link.c_str(), exe, sizeof exe - 1);
  std::string program(exe, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  // A program replaced on disk while it runs is still the same program.
  const std::string deleted = " (deleted)";
  if (program.size() > deleted.size() &&
      program.compare(program.size() - deleted.size(), deleted.size(), deleted) == 0)
    program.erase(program.size() - deleted.size());
  return program;
}

}  // namespace

std::optional<ProcessIdentity> identityOf(pid_t pid) {
  const std::string base = "/proc/" + std::to_string(pid);
  const auto stat = readSmallFile(base + "/stat");
  if (!stat) return std::nullopt;
  // The name in parentheses may hold anything; the fields follow its last ')'.
  const std::size_t nameEnd = stat->rfind(')');
  if (nameEnd == std::string::npos) return std::nullopt;
  // After the name: the state (field 3) first, the start time (field 22) twentieth.
  const std::string_view state = fieldAt(*stat, nameEnd + 1, 0);
  const std::string_view started = fieldAt(*stat, nameEnd + 1, 19);
  if (started.empty() || state == "Z" || state == "X") return std::nullopt;
  ProcessIdentity id;
  id.pid = pid;
  id.startTime = bootId() + ":" + std::string(started);
  id.program = programOf(base + "/exe");
  return id;
}

long long bootTick() {
  static const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  // The kernel's own conversion is a plain division only for these.
  if (ticksPerSecond <= 0 || 1'000'000'000 % ticksPerSecond != 0) return -1;
  timespec now{};
  if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
  const long long ns = static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  return ns / (1'000'000'000 / ticksPerSecond);
}

std::optional<ProcessIdentity> childIdentity(pid_t pid, long long startTicks,
                                             const std::string& path) {
  std::optional<ProcessIdentity> id;
  if (startTicks < 0) {
    id = identityOf(pid);
    if (!id) return std::nullopt;
  } else {
    id = ProcessIdentity{pid, bootId() + ":" + std::to_string(startTicks), {}};
  }
  // The file as the kernel names it once opened: every link followed, in one walk of the
  // path where realpath would walk each of its prefixes.
  const OwnedFd file(::open(path.c_str(), O_PATH | O_CLOEXEC));
  id->program = file.valid() ? programOf("/proc/self/fd/" + std::to_string(file.get())) : "";
  return id;
}

}  // namespace vantrel::posix

namespace vantrel {

using posix::identityOf;

namespace {

// How long Start waits, at most, for the processes a killed manager left to be gone.
constexpr int LeftoverWaitMs = 1000;

// A pidfd that pins the process a leftover names, while it still runs as that very
// process; none otherwise. Not our child: only a pidfd opened before the check pins the
// process the check speaks of.
OwnedFd pinLeftover(const ProcessIdentity& id) {
  if (id.pid <= 1 || id.pid > INT32_MAX || id.pid == getpid()) return {};
  const auto pid = static_cast<pid_t>(id.pid);
  OwnedFd pidfd(posix::pidfdOpen(pid));
  if (!pidfd.valid()) return {};
  const auto now = identityOf(pid);
  pollfd p{pidfd.get(), POLLIN, 0};
  if (!now || !sameProcess(*now, id) || poll(&p, 1, 0) != 0) return {};
  return pidfd;
}

}  // namespace

std::optional<ProcessIdentity> PosixPlatform::processIdentity(ProcessHandle handle) {
  const Held lock(mutex_);
  const auto it = children_.find(handle);
  // Unreaped, the child keeps its number, so /proc speaks of it and no stranger.
  if (it == children_.end()) return std::nullopt;
  const Child& child = it->second;
  if (child.program.empty()) return identityOf(child.pid);
  // An ended child is no process to record.
  if (posix::endedState(child.pid, child.pidfd.get()) != 0) return std::nullopt;
  return posix::childIdentity(child.pid, child.startTicks, child.program);
}

std::optional<ProcessIdentity> PosixPlatform::ownIdentity() {
  // The program's own identity does not change while it runs, and every Start records it;
  // a forked copy has a number of its own and looks again.
  static std::mutex ownMutex;
  static std::optional<ProcessIdentity> own;
  const std::lock_guard<std::mutex> lock(ownMutex);
  if (!own || own->pid != getpid()) own = identityOf(getpid());
  return own;
}

bool PosixPlatform::isRunning(const ProcessIdentity& identity) {
  if (identity.pid <= 0 || identity.pid > INT32_MAX) return false;
  const auto now = identityOf(static_cast<pid_t>(identity.pid));
  return now && sameProcess(*now, identity);
}

std::size_t PosixPlatform::endLeftovers(const std::vector<ProcessIdentity>& leftovers) {
  std::vector<OwnedFd> ended;
  for (const ProcessIdentity& id : leftovers) {
    // Without a pidfd the process is left alone rather than signalled by number.
    OwnedFd pidfd = pinLeftover(id);
    if (!pidfd.valid()) continue;
    const auto pid = static_cast<pid_t>(id.pid);
    // The leader still runs, so its group's number is still its own.
    kill(-pid, SIGKILL);
    posix::signalChild(pid, pidfd.get(), SIGKILL);
    ended.push_back(std::move(pidfd));
  }
  // New copies would find the ports still taken while the old ones are dying.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(LeftoverWaitMs);
  for (const OwnedFd& pidfd : ended) {
    pollfd p{pidfd.get(), POLLIN, 0};
    poll(&p, 1, posix::msUntil(deadline));
  }
  return ended.size();
}

}  // namespace vantrel
