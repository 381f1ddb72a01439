// Started programs: spawning, ending, looking at and reaping the manager's children.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "platform/CommandLine.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/posix/ProcIdentity.h"
#include "platform/posix/Spawn.h"

namespace vantrel {

using namespace posix;

namespace {

// How often the reaper looks at children without a pidfd (kernels without pidfds).
constexpr int ReaperPollMs = 50;
// How long the destructor waits, at most, for killed children to finish dying.
constexpr int DyingWaitMs = 1000;

// How a child that has ended stands, from what waitid told of it.
ProcessExit exitOf(const siginfo_t& info, bool killed) {
  ProcessExit out;
  out.code = info.si_status;
  if (info.si_code == CLD_EXITED) {
    out.kind = ProcessExit::Kind::Exited;
    out.description = "exit status " + std::to_string(info.si_status);
    return out;
  }
  const int sig = info.si_status;
  const char* name = sigabbrev_np(sig);
  out.description =
      "signal " + std::to_string(sig) + (name != nullptr ? " (SIG" + std::string(name) + ")" : "");
  // The manager's own Stop, and the requests to end a program (a user's kill, a logout),
  // are no crash.
  const bool asked = killed || sig == SIGTERM || sig == SIGINT || sig == SIGHUP;
  out.kind = asked ? ProcessExit::Kind::Exited : ProcessExit::Kind::Crashed;
  return out;
}

}  // namespace

ProcessHandle PosixPlatform::createProcess(const ArgumentList& arguments) {
  std::vector<std::string> args = arguments.arguments();
  if (args.empty() || args[0].empty()) return 0;
  std::replace(args[0].begin(), args[0].end(), '\\', '/');
  // The kernel notes the child's start between these two looks at the clock.
  const long long before = bootTick();
  int pidfd = -1;
  const pid_t pid = spawnChild(args[0], args, SpawnIo{}, &pidfd);
  const long long after = bootTick();
  if (pid < 0) return 0;
  Child child;
  child.pid = pid;
  child.pidfd.reset(pidfd);
  if (before >= 0 && before == after) child.startTicks = before;
  // A program found on PATH is left to /proc to name.
  if (args[0].find('/') != std::string::npos) child.program = args[0];

  const Held lock(mutex_);
  const ProcessHandle handle = nextHandle_++;
  children_[handle] = std::move(child);
  return handle;
}

bool PosixPlatform::terminateProcess(ProcessHandle handle, std::uint32_t /*exitCode*/) {
  const Held lock(mutex_);
  const auto it = children_.find(handle);
  if (it == children_.end()) return false;
  Child& child = it->second;
  const int pidfd = child.pidfd.get();
  const int state = endedState(child.pid, pidfd);
  if (state < 0) return false;  // reaped behind our back: its number is no longer ours
  // Helpers the program started live on in its group even after it ended.
  const bool killed = state == 0 && signalChild(child.pid, pidfd, SIGKILL);
  killGroup(child.pid, pidfd);
  child.killed = child.killed || killed;
  return killed;
}

void PosixPlatform::closeProcess(ProcessHandle handle) {
  const Held lock(mutex_);
  const auto it = children_.find(handle);
  if (it == children_.end()) return;
  Child child = std::move(it->second);
  children_.erase(it);
  // A child just killed takes a while to die (longer the more memory it frees); Stop does
  // not wait for that. Whatever has not ended yet is reaped once it has.
  if (!tryReap(child.pid, child.pidfd.get())) handToReaper(std::move(child), lock);
}

void PosixPlatform::handToReaper(Child child, const Held& childrenLock) {
  pending_.push_back(std::move(child));
  if (!reaper_.joinable() && !stopping_) {
    try {
      if (!wakeRead_.valid()) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;  // reaped by the destructor
        wakeRead_.reset(ends[0]);
        wakeWrite_.reset(ends[1]);
      }
      reaper_ = std::thread([this] { reaperLoop(); });
    } catch (const std::system_error&) {
      return;
    }
  }
  wakeReaper(childrenLock);
}

void PosixPlatform::wakeReaper(const Held& /*childrenLock*/) {
  if (!wakeWrite_.valid()) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(wakeWrite_.get(), &byte, 1);
}

namespace {

// A child the reaper waits for, seen without the lock.
struct Watched {
  int pid;
  int pidfd;
};

// Waits until a watched child may have ended or wake turns readable, and empties wake.
// False when poll fails.
bool waitForAny(const std::vector<Watched>& watched, int wake, std::vector<pollfd>& fds) {
  fds.clear();
  bool timed = false;
  for (const Watched& c : watched) {
    fds.push_back({c.pidfd, POLLIN, 0});  // a negative descriptor is passed over by poll
    timed = timed || c.pidfd < 0;
  }
  fds.push_back({wake, POLLIN, 0});
  // A pidfd turns readable when its process ends; the pipe when pending_ changes.
  if (poll(fds.data(), fds.size(), timed ? ReaperPollMs : -1) < 0 && errno != EINTR) return false;
  if (fds.back().revents & POLLIN) {
    char buf[64];
    while (read(wake, buf, sizeof buf) > 0) {
    }
  }
  return true;
}

// The watched children that poll saw end (or that have no pidfd), reaped here.
std::vector<Watched> reapEnded(const std::vector<Watched>& watched,
                               const std::vector<pollfd>& fds) {
  std::vector<Watched> reaped;
  for (std::size_t i = 0; i < watched.size(); ++i) {
    const Watched& c = watched[i];
    // A descriptor the kernel calls broken would wake every poll; it is given up on.
    const bool broken = fds[i].revents & (POLLNVAL | POLLERR);
    if (broken || ((c.pidfd < 0 || fds[i].revents != 0) && tryReap(c.pid, c.pidfd)))
      reaped.push_back(c);
  }
  return reaped;
}

}  // namespace

void PosixPlatform::reaperLoop() {
  std::vector<Watched> watched;
  std::vector<pollfd> fds;
  for (;;) {
    {
      const Held lock(mutex_);
      if (stopping_) return;
      watched.clear();
      for (const Child& c : pending_) watched.push_back({c.pid, c.pidfd.get()});
    }
    // Only this thread takes children out of pending_ and so closes their pidfds: the ones
    // polled here stay open; the waiting and reaping happen without holding the lock.
    if (!waitForAny(watched, wakeRead_.get(), fds)) return;
    const std::vector<Watched> reaped = reapEnded(watched, fds);
    if (reaped.empty()) continue;
    const Held lock(mutex_);
    for (const Watched& r : reaped) {
      const auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Child& c) {
        return c.pid == r.pid && c.pidfd.get() == r.pidfd;
      });
      if (it != pending_.end()) pending_.erase(it);  // closes its pidfd
    }
  }
}

void PosixPlatform::stopReaper() {
  {
    const Held lock(mutex_);
    stopping_ = true;
    wakeReaper(lock);
  }
  if (reaper_.joinable()) reaper_.join();
  wakeRead_.reset();
  wakeWrite_.reset();
}

void PosixPlatform::reapPending(const Held& /*childrenLock*/) {
  auto done = [](const Child& c) { return tryReap(c.pid, c.pidfd.get()); };
  pending_.erase(std::remove_if(pending_.begin(), pending_.end(), done), pending_.end());
}

void PosixPlatform::letGoOfChildren() {
  stopReaper();
  const Held lock(mutex_);
  // Children killed by a Stop just before are given a moment to finish dying, so the
  // manager leaves no zombies of its own; running ones are left running.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DyingWaitMs);
  for (const Child& c : pending_)
    if (c.killed) waitForExit(c.pid, c.pidfd.get(), msUntil(deadline));
  for (auto& [handle, child] : children_) tryReap(child.pid, child.pidfd.get());
  children_.clear();
  reapPending(lock);
  pending_.clear();
}

ProcessExit PosixPlatform::processExit(ProcessHandle handle) {
  const Held lock(mutex_);
  const auto it = children_.find(handle);
  if (it == children_.end()) return {};
  const Child& child = it->second;
  siginfo_t info;
  // Looked at, not reaped: the child keeps its number until its handle is let go of.
  if (!waitChild(child.pid, child.pidfd.get(), info, WEXITED | WNOHANG | WNOWAIT)) return {};
  if (info.si_pid != child.pid) {
    ProcessExit out;
    out.kind = ProcessExit::Kind::Running;
    return out;
  }
  return exitOf(info, child.killed);
}

bool PosixPlatform::shellOpen(const std::string& target) {
  if (target.empty()) return false;
  // A document with its execute bit set is still a document: the opener decides what shows
  // it. Nothing here runs the target itself.
  const std::string opener = findProgram("xdg-open");
  if (opener.empty()) return false;
  return startDetached({opener, target});
}

bool PosixPlatform::runProgram(const std::string& path) {
  if (path.empty() || !isExecutableFile(path)) return false;
  return startDetached({path.find('/') == std::string::npos ? "./" + path : path});
}

bool PosixPlatform::startDetached(const std::vector<std::string>& args) {
  SpawnIo io;
  io.stdinFd = -1;
  const pid_t pid = spawnChild(args[0], args, io);
  if (pid < 0) return false;
  // Reaped by number on a thread of its own, so the caller never waits.
  try {
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  } catch (const std::system_error&) {
    const Held lock(mutex_);
    handToReaper(Child{pid, OwnedFd(pidfdOpen(pid)), false, -1, {}}, lock);
  }
  return true;
}

int PosixPlatform::pidOf(ProcessHandle handle) const {
  const Held lock(mutex_);
  const auto it = children_.find(handle);
  return it == children_.end() ? 0 : it->second.pid;
}

}  // namespace vantrel
