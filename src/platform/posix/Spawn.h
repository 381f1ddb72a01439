#pragma once
// Starting and watching the host's child processes, shared by the files of PosixPlatform.
// A child is named by its number and, where the kernel has one, its pidfd (-1 without);
// every check and signal goes through the pidfd when there is one.
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::posix {

// The value of an environment variable; nullopt when it is unset or empty.
std::optional<std::string> nonEmptyEnv(const char* name);

// Milliseconds from now until deadline; 0 once it has passed.
int msUntil(std::chrono::steady_clock::time_point deadline);

// A pidfd for the process; -1 where the kernel has none or the process is gone.
int pidfdOpen(pid_t pid);
// waitid on the child, through its pidfd where it has one.
bool waitChild(pid_t pid, int pidfd, siginfo_t& info, int options);
// 1: ended and not yet reaped; 0: still running; -1: not (or no longer) our child.
int endedState(pid_t pid, int pidfd);
// Signals the child itself; false when it is no longer ours or the signal failed.
bool signalChild(int pid, int pidfd, int sig);
// Kills what is left of the child's process group (its own helpers).
void killGroup(int pid, int pidfd);
// True once the child is reaped here, or was found reaped elsewhere.
bool tryReap(int pid, int pidfd);
// Waits at most ms for the child to end; never reaps it.
void waitForExit(int pid, int pidfd, int ms);

bool isExecutableFile(const std::string& path);
// The full path of a program found on PATH; empty when there is none.
std::string findProgram(const std::string& name);

struct SpawnIo {
  int stdinFd = -1;    // becomes descriptor 0 when given
  int stdoutFd = -1;   // becomes descriptor 1 when given
  bool quiet = false;  // descriptors 0 to 2 not given above read and write /dev/null
};

// Starts a child in a process group of its own with default signal handling, an empty
// signal mask, the manager's environment and working folder, and descriptors 0 to 2 only.
// Returns its pid, or -1; a program that cannot be executed is reported here, not by a
// child that exits at once. pidfd, when given, receives the child's pidfd (-1 without),
// made with the child, so no other child can have taken its number in between. The cost
// of a start does not grow with the descriptors the manager holds.
pid_t spawnChild(const std::string& path, const std::vector<std::string>& args, const SpawnIo& io,
                 int* pidfd = nullptr);

// Runs a helper command with a bounded time; its output when it ended with status 0.
std::optional<std::string> runHelper(const std::vector<std::string>& args);

}  // namespace vantrel::posix
