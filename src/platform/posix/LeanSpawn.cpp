#include "platform/posix/LeanSpawn.h"

#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifndef CLOSE_RANGE_UNSHARE
#define CLOSE_RANGE_UNSHARE (1U << 1)
#endif

extern char** environ;

namespace vantrel {

#if defined(__linux__) && defined(SYS_close_range)

namespace {

struct Request {
  const char* path;
  char* const* argv;
  char* const* envp;
  // Set by a child that ends without running the program.
  int error = 0;
  bool noTable = false;  // the kernel would not give it a table of its own
};

constexpr std::size_t StackBytes = 64 * 1024;

// Valgrind cannot follow a clone that shares the descriptor table: it would end the
// program rather than fail the call, so under it the usual start is used.
bool underValgrind() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::strstr(preload, "vgpreload") != nullptr;
}

std::atomic<bool> unavailable{underValgrind()};

// Runs in the child, on a stack of its own in the manager's memory, while the thread that
// started it waits: only system calls, no allocation, no lock. (Not instrumented by the
// sanitizers, whose bookkeeping belongs to the waiting thread.)
__attribute__((no_sanitize("address"))) __attribute__((no_sanitize("undefined"))) int childMain(
    void* arg) {
  auto* r = static_cast<Request*>(arg);
  // Still sharing the manager's table: a table of its own holding 0 to 2, made by copying
  // those three alone.
  if (syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_UNSHARE) != 0) {
    r->noTable = true;
    r->error = errno;
    _exit(127);
  }
  setpgid(0, 0);
  // Every signal blocked since the clone: handlers go before the mask is emptied, so none
  // of the manager's runs here, and nothing the manager ignores stays ignored.
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &byDefault, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(r->path, r->argv, r->envp);
  r->error = errno;
  _exit(127);
}

}  // namespace

pid_t leanSpawn(const std::string& path, const std::vector<std::string>& args) {
  if (unavailable.load(std::memory_order_relaxed)) return LeanSpawnUnavailable;
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Request request{path.c_str(), argv.data(), environ};

  void* stack = mmap(nullptr, StackBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return LeanSpawnUnavailable;
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  // The child shares memory and the descriptor table until it has a table of its own and
  // runs the program; this thread waits until then.
  const pid_t pid = clone(childMain, static_cast<char*>(stack) + StackBytes,
                          CLONE_VM | CLONE_VFORK | CLONE_FILES | SIGCHLD, &request);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  munmap(stack, StackBytes);
  if (pid < 0) return LeanSpawnUnavailable;
  if (request.error == 0) return pid;
  waitpid(pid, nullptr, 0);  // ended already: our own child, by its number
  if (request.noTable) {
    unavailable = true;
    return LeanSpawnUnavailable;
  }
  errno = request.error;
  return -1;
}

#else

pid_t leanSpawn(const std::string&, const std::vector<std::string>&) {
  return LeanSpawnUnavailable;
}

#endif

}  // namespace vantrel
