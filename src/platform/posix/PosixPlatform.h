#pragma once
// The Platform of Linux and other POSIX hosts.
//
// Started programs are the manager's children and are reaped only through their handle
// (closeProcess, later calls, the destructor): this code never waits for "any child", so it
// takes nothing from a toolkit that reaps its own children. Only the unreaped child keeps
// its number from being given out again (holding a pidfd does not), so every check and
// signal goes through the child's pidfd where the kernel has one, never the bare number.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Platform.h"
#include "platform/posix/OwnedFd.h"

namespace vantrel {

class SessionBus;

class PosixPlatform : public Platform {
 public:
  PosixPlatform();
  // Reaps the children that have ended (giving those killed a moment to finish dying), gives
  // back the sleep inhibitor and a screen saver inhibit still held; terminates no
  // started program.
  // closeProcess never waits: what it lets go of is reaped on a thread of this object.
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  std::optional<std::string> environment(const std::string& name) override;
  std::string applicationDataFolder() override;
  std::string executablePath() override;
  char decimalSeparator() override;

  void sleepMs(int milliseconds) override;
  std::int64_t nowMs() override;

  // Started programs (PosixProcesses.cpp).
  ProcessHandle createProcess(const ArgumentList& arguments) override;
  bool terminateProcess(ProcessHandle handle, std::uint32_t exitCode) override;
  void closeProcess(ProcessHandle handle) override;
  ProcessExit processExit(ProcessHandle handle) override;
  bool shellOpen(const std::string& target) override;
  bool runProgram(const std::string& path) override;
  // The process id behind a handle; 0 when the handle is unknown.
  int pidOf(ProcessHandle handle) const;

  // Processes known again by their identity in /proc (ProcIdentity.cpp).
  std::optional<ProcessIdentity> processIdentity(ProcessHandle handle) override;
  std::optional<ProcessIdentity> ownIdentity() override;
  bool isRunning(const ProcessIdentity& identity) override;
  std::size_t endLeftovers(const std::vector<ProcessIdentity>& leftovers) override;

  // Power and the screen saver (PosixPower.cpp).
  void setExecutionState(std::uint32_t flags) override;
  bool screenSaverActive() override;
  void setScreenSaverActive(bool active) override;

  // The desktop and the network addresses (PosixDesktop.cpp).
  void showDesktopIcons(bool show) override;
  void minimizeAllWindows() override;
  std::vector<std::string> localIPv4Addresses() override;

  // Multicast command datagrams (Multicast.cpp).
  std::string multicastFailure() override { return multicastFailure_; }
  std::unique_ptr<MulticastReceiver> openMulticastReceiver(const std::string& group, int port,
                                                           int bufferSize) override;
  std::string sendMulticast(const std::string& group, int port, const std::string& bytes) override;
  std::unique_ptr<UdpSocket> openUdp(const UdpOptions& options, std::string& error) override;

 private:
  // Proof that the caller holds the mutex a function's name says: mutex_ for the children,
  // screenSaverMutex_ for the screen saver inhibit.
  using Held = std::lock_guard<std::mutex>;

  struct Child {
    int pid = 0;
    OwnedFd pidfd;  // none where the kernel has no pidfd
    bool killed = false;
    // Its start time in clock ticks since boot, where the spawn fell within one tick
    // (-1 otherwise), and the program it was started with: its identity without /proc.
    long long startTicks = -1;
    std::string program;
  };

  // Reaps whatever of pending_ has ended. Only the destructor calls it, once the reaper
  // thread has stopped, so no pidfd closes under the reaper's poll.
  void reapPending(const Held& childrenLock);
  // Hands a child that is let go of but not yet reaped to the reaper thread, which reaps
  // it once it ends and never signals it.
  void handToReaper(Child child, const Held& childrenLock);
  void wakeReaper(const Held& childrenLock);
  void reaperLoop();
  void stopReaper();
  // Gives killed children a moment to finish dying, then reaps what has ended and lets go
  // of every pidfd. Running children are left running.
  void letGoOfChildren();
  // Starts args[0] with args, never waiting for it; it is reaped when it ends.
  bool startDetached(const std::vector<std::string>& args);
  // Gives back the screen saver inhibit and closes its connection.
  void releaseScreenSaver(const Held& screenSaverLock);

  std::string multicastFailure_;

  mutable std::mutex mutex_;
  std::map<ProcessHandle, Child> children_;
  std::vector<Child> pending_;  // let go of, not yet reaped
  // The reaper thread starts with the first child handed to it; wakePipe_ tells it that
  // pending_ changed or that it is to stop. Only the reaper takes children out of
  // pending_ while it runs, so the pidfds it polls stay open.
  std::thread reaper_;
  OwnedFd wakeRead_;
  OwnedFd wakeWrite_;
  bool stopping_ = false;
  ProcessHandle nextHandle_ = 1;

  // Sleep inhibitor: the descriptor the login manager handed out; the inhibit lasts while
  // it is open.
  OwnedFd sleepInhibit_;

  // Screen saver inhibit: the service keeps it only while this connection stays open.
  std::mutex screenSaverMutex_;
  std::unique_ptr<SessionBus> screenSaverBus_;
  std::uint32_t screenSaverCookie_ = 0;
  std::string screenSaverPath_;  // the object that gave the cookie
};

}  // namespace vantrel
