#include "platform/posix/Spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/posix/OwnedFd.h"

extern char** environ;

namespace vantrel::posix {

namespace {

// Every helper command (window manager) is given this long, then killed.
constexpr int HelperTimeoutMs = 2000;

#ifndef P_PIDFD
#define P_PIDFD 3
#endif
// pidfd_send_signal's flag for the whole process group of the pidfd's process.
constexpr unsigned PidfdSignalProcessGroup = 4;

}  // namespace

std::optional<std::string> nonEmptyEnv(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

int msUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

int pidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = syscall(SYS_pidfd_open, pid, 0);
  return fd < 0 ? -1 : static_cast<int>(fd);
#else
  (void)pid;
  return -1;
#endif
}

// waitid on the child: through its pidfd where it has one, so a number that a stray
// reaper elsewhere in the process took, and that went to another child since, is never
// taken for ours.
bool waitChild(pid_t pid, int pidfd, siginfo_t& info, int options) {
  info = siginfo_t{};
  if (pidfd >= 0)
    return waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, options) == 0;
  return waitid(P_PID, static_cast<id_t>(pid), &info, options) == 0;
}

// 1: ended and not yet reaped; 0: still running; -1: not (or no longer) our child.
int endedState(pid_t pid, int pidfd) {
  siginfo_t info;
  if (!waitChild(pid, pidfd, info, WEXITED | WNOHANG | WNOWAIT)) return -1;
  return info.si_pid == pid ? 1 : 0;
}

// Signals the child itself. Without a pidfd the bare number is used only while the child
// is known to be unreaped, so the signal cannot reach a stranger that reused the number.
bool signalChild(int pid, int pidfd, int sig) {
#ifdef SYS_pidfd_send_signal
  if (pidfd >= 0) return syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0) == 0;
#else
  (void)pidfd;
#endif
  if (endedState(pid, -1) < 0) return false;
  return kill(pid, sig) == 0;
}

// Kills what is left of the child's process group (its own helpers). The kernel signals
// the group through the leader's pidfd where it can; else the group's number, which is
// the leader's, is used only while the pidfd shows the leader unreaped: only the unreaped
// child keeps that number from being given out again, a pidfd does not.
void killGroup(int pid, int pidfd) {
#ifdef SYS_pidfd_send_signal
  if (pidfd >= 0) {
    if (syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, PidfdSignalProcessGroup) == 0)
      return;
    if (errno == ESRCH) return;  // nobody left in the group
  }
#endif
  if (endedState(pid, pidfd) >= 0) kill(-pid, SIGKILL);
}

// True once the child is reaped here, or was found reaped elsewhere.
bool tryReap(int pid, int pidfd) {
  siginfo_t info;
  if (waitChild(pid, pidfd, info, WEXITED | WNOHANG)) return info.si_pid == pid;
  return errno == ECHILD;
}

void waitForExit(int pid, int pidfd, int ms) {
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    poll(&p, 1, ms);
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (endedState(pid, -1) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

namespace {

// Where a program of that name may be: the name itself when it holds a '/', else the name
// in each folder of PATH (or of fallback when PATH is unset), in PATH's order.
std::vector<std::string> programCandidates(const std::string& name, const char* fallback) {
  if (name.find('/') != std::string::npos) return {name};
  std::vector<std::string> paths;
  const char* env = std::getenv("PATH");
  const std::string list = env != nullptr ? env : fallback;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = list.find(':', start);
    const std::string dir = list.substr(start, end == std::string::npos ? end : end - start);
    paths.push_back((dir.empty() ? std::string(".") : dir) + "/" + name);
    if (end == std::string::npos) return paths;
    start = end + 1;
  }
}

}  // namespace

// The full path of a program found on PATH; empty when there is none.
std::string findProgram(const std::string& name) {
  for (const std::string& candidate : programCandidates(name, "/usr/local/bin:/usr/bin:/bin"))
    if (isExecutableFile(candidate)) return candidate;
  return std::string();
}

namespace {

// The C library's spawn: the way on kernels without what spawnDirect needs.
pid_t spawnByLibrary(const std::string& path, const std::vector<std::string>& args,
                     const SpawnIo& io) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (io.stdinFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, io.stdinFd, 0);
  else if (io.quiet)
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (io.stdoutFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, io.stdoutFd, 1);
  else if (io.quiet)
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (io.quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Our own descriptors are close-on-exec; this also covers those a library opened without.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t mask;
  sigemptyset(&mask);
  posix_spawnattr_setsigmask(&attr, &mask);
  // Dispositions the manager ignores would otherwise survive the exec.
  sigset_t defaults;
  sigfillset(&defaults);
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  posix_spawnattr_setsigdefault(&attr, &defaults);

  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  const bool searchPath = path.find('/') == std::string::npos;
  const int rc = searchPath
                     ? posix_spawnp(&pid, path.c_str(), &actions, &attr, argv.data(), environ)
                     : posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;

  // A C library that reports a failed exec only through the child's exit status 127.
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
      info.si_pid == pid && info.si_code == CLD_EXITED && info.si_status == 127) {
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

#ifndef CLOSE_RANGE_UNSHARE
#define CLOSE_RANGE_UNSHARE (1U << 1)
#endif
#ifndef CLONE_PIDFD
#define CLONE_PIDFD 0x00001000
#endif

// What the child of spawnDirect needs, made ready by the parent: the child shares the
// parent's memory until its exec and may not allocate.
struct Plan {
  std::vector<const char*> candidates;  // the paths to try, in PATH's order
  std::vector<char*> argv;
  int stdinFd = -1, stdoutFd = -1;
  bool quiet = false;
  std::atomic<int> error{0};  // why the last exec failed, for the parent
};

// Raw system calls only: the C library's wrappers may take locks another thread of the
// manager holds, and the child shares the manager's memory.
long sys(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
  return syscall(number, a, b, c, d);
}

// The kernel's struct sigaction for rt_sigaction.
struct KernelSigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  std::uint64_t mask;
};

// Where close_range is missing, descriptors are closed one by one up to this.
constexpr long kMaxClosedFd = 65536;

// Descriptor fd as target too, and kept across the exec.
bool moveTo(long fd, long target) {
  if (fd == target) return sys(SYS_fcntl, fd, F_SETFD, 0) == 0;
  return sys(SYS_dup3, fd, target, 0) == target;
}

// Descriptors 0 to 2 as the plan says, in a table of the child's own: the kernel copies
// only those below the first descriptor closed, so the copy does not grow with the
// descriptors the manager holds (a pidfd for each running instrument).
bool ownDescriptors(const Plan& plan) {
  const int highest = std::max({2, plan.stdinFd, plan.stdoutFd});
  if (sys(SYS_close_range, highest + 1, ~0L, CLOSE_RANGE_UNSHARE) != 0) {
    // Kernels before close_range: a copy of the whole table, then the closes.
    if (sys(SYS_unshare, CLONE_FILES) != 0) return false;
    for (long fd = highest + 1; fd < kMaxClosedFd; ++fd) sys(SYS_close, fd);
  }
  if (plan.stdinFd >= 0 && !moveTo(plan.stdinFd, 0)) return false;
  if (plan.stdoutFd >= 0 && !moveTo(plan.stdoutFd, 1)) return false;
  if (plan.quiet) {
    const long null = sys(SYS_openat, AT_FDCWD, reinterpret_cast<long>("/dev/null"), O_RDWR);
    if (null < 0) return false;
    if ((plan.stdinFd < 0 && !moveTo(null, 0)) || (plan.stdoutFd < 0 && !moveTo(null, 1)) ||
        !moveTo(null, 2))
      return false;
  }
  sys(SYS_close_range, 3, ~0L, 0);
  return true;
}

int childMain(void* arg) {
  Plan& plan = *static_cast<Plan*>(arg);
  // Every disposition back to the default, those the manager ignores included: a handler
  // of the manager's must not run here, in its memory, nor an ignored signal stay ignored.
  KernelSigaction dfl{};
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP)
      sys(SYS_rt_sigaction, sig, reinterpret_cast<long>(&dfl), 0, sizeof dfl.mask);
  int failure = 0;
  if (sys(SYS_setpgid, 0, 0) != 0 || !ownDescriptors(plan)) {
    failure = errno;
  } else {
    const std::uint64_t none = 0;
    sys(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&none), 0, sizeof none);
    failure = ENOENT;
    for (const char* candidate : plan.candidates) {
      sys(SYS_execve, reinterpret_cast<long>(candidate), reinterpret_cast<long>(plan.argv.data()),
          reinterpret_cast<long>(environ));
      // Like a search of PATH: a place where the program is not, or may not be run, is
      // passed over; any other failure ends the search.
      const int e = errno;
      if (e != ENOENT && e != ENOTDIR && e != EACCES) {
        failure = e;
        break;
      }
      if (e == EACCES) failure = e;
    }
  }
  plan.error.store(failure == 0 ? ENOEXEC : failure);
  sys(SYS_exit_group, 127);
  return 127;
}

// The child's stack: the parent waits for the child's exec, so one serves every spawn.
std::mutex stackMutex;
alignas(64) unsigned char childStack[64 * 1024];

// The child of plan, cloned with every signal blocked: no handler of the manager's may run
// in it before it has reset them all. -1 with errno when it cannot be made.
pid_t cloneChild(Plan& plan, int& pidfd) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pid_t pid = -1;
  int cloneError = 0;
  {
    // A spawn on another thread, or a lock a fork copied held, means a stack of its own.
    std::unique_lock<std::mutex> lock(stackMutex, std::try_to_lock);
    void* own = lock.owns_lock() ? MAP_FAILED
                                 : mmap(nullptr, sizeof childStack, PROT_READ | PROT_WRITE,
                                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    unsigned char* stack = lock.owns_lock() ? childStack : static_cast<unsigned char*>(own);
    if (stack != MAP_FAILED)
      pid = clone(childMain, stack + sizeof childStack,
                  CLONE_VM | CLONE_VFORK | CLONE_FILES | CLONE_PIDFD | SIGCHLD, &plan, &pidfd);
    cloneError = errno;
    if (own != MAP_FAILED) munmap(own, sizeof childStack);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = cloneError;
  return pid;
}

// -2 where the kernel lacks what this spawn needs.
pid_t spawnDirect(const std::string& path, const std::vector<std::string>& args, const SpawnIo& io,
                  int* pidfd) {
  Plan plan;
  plan.stdinFd = io.stdinFd;
  plan.stdoutFd = io.stdoutFd;
  plan.quiet = io.quiet;
  // The C library's own search falls back on the same folders.
  const std::vector<std::string> paths = programCandidates(path, "/bin:/usr/bin");
  for (const std::string& p : paths) plan.candidates.push_back(p.c_str());
  for (const std::string& a : args) plan.argv.push_back(const_cast<char*>(a.c_str()));
  plan.argv.push_back(nullptr);

  int fd = -1;
  const pid_t pid = cloneChild(plan, fd);
  if (pid < 0) return errno == EINVAL || errno == ENOSYS ? -2 : -1;
  OwnedFd owned(fd);
  if (const int failure = plan.error.load(); failure != 0) {
    siginfo_t info;
    while (!waitChild(pid, fd, info, WEXITED) && errno == EINTR) {
    }
    errno = failure;
    return -1;
  }
  if (pidfd != nullptr) *pidfd = owned.release();
  return pid;
}

}  // namespace

// Starts a child in a process group of its own with default signal handling, an empty
// signal mask, the manager's environment and working folder, and descriptors 0 to 2 only.
// Returns its pid, or -1; a program that cannot be executed is reported here, not by a
// child that exits at once.
pid_t spawnChild(const std::string& path, const std::vector<std::string>& args, const SpawnIo& io,
                 int* pidfd) {
  if (pidfd != nullptr) *pidfd = -1;
  const pid_t pid = spawnDirect(path, args, io, pidfd);
  if (pid != -2) return pid;
  const pid_t made = spawnByLibrary(path, args, io);
  if (made >= 0 && pidfd != nullptr) *pidfd = pidfdOpen(made);
  return made;
}

// Runs a helper command with a bounded time; its output when it ended with status 0.
namespace {

// What a helper writes to out until it closes its end or the deadline passes.
std::string readUntil(int out, std::chrono::steady_clock::time_point deadline) {
  std::string text;
  for (;;) {
    pollfd p{out, POLLIN, 0};
    const int ms = msUntil(deadline);
    if (ms == 0 || poll(&p, 1, ms) <= 0) break;
    char buf[4096];
    const ssize_t n = read(out, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace

std::optional<std::string> runHelper(const std::vector<std::string>& args) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  OwnedFd readEnd(ends[0]);
  pid_t pid = -1;
  int childFd = -1;
  {
    const OwnedFd writeEnd(ends[1]);  // closed here so the read below sees the end
    SpawnIo io;
    io.stdoutFd = writeEnd.get();
    io.quiet = true;
    pid = spawnChild(args[0], args, io, &childFd);
  }
  if (pid < 0) return std::nullopt;
  const OwnedFd pidfd(childFd);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(HelperTimeoutMs);
  const std::string text = readUntil(readEnd.get(), deadline);
  readEnd.reset();

  const int fd = pidfd.get();
  if (endedState(pid, fd) == 0) waitForExit(pid, fd, msUntil(deadline));
  bool timedOut = false;
  if (endedState(pid, fd) == 0) {
    timedOut = true;
    signalChild(pid, fd, SIGKILL);
  }
  killGroup(pid, fd);
  siginfo_t info;
  bool reaped = waitChild(pid, fd, info, WEXITED);
  while (!reaped && errno == EINTR) reaped = waitChild(pid, fd, info, WEXITED);
  if (timedOut || !reaped || info.si_pid != pid || info.si_code != CLD_EXITED ||
      info.si_status != 0)
    return std::nullopt;
  return text;
}

}  // namespace vantrel::posix
