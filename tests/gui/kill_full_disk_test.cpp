// The program itself, seen from outside: PNL:Kill ends it within two seconds even when its
// data folder lies on a full disk, and says on standard error what could not be saved.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <thread>

#include "platform/posix/PosixPlatform.h"
#include "support/PrivateNetwork.h"
#include "support/TempDir.h"

namespace vantrel::test {
namespace {

using Clock = std::chrono::steady_clock;

const char* const kGroup = "239.7.7.9";
const int kPort = 48137;

bool listening(int port) {
  char hex[8];
  std::snprintf(hex, sizeof hex, ":%04X ", port);
  std::ifstream in("/proc/net/udp");
  std::string line;
  while (std::getline(in, line))
    if (line.find(hex) != std::string::npos) return true;
  return false;
}

TEST(ProgramKill, WithAFullDataDiskTheProgramEndsWithinTwoSeconds) {
  if (!inPrivateNetwork()) return;
  // A small disk of its own, in a mount namespace of this process only.
  if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "no mount namespace here";
  TempDir disk, outside;
  ASSERT_EQ(mount("vantrel-full", disk.str().c_str(), "tmpfs", 0, "size=512k"), 0);
  struct Unmount {
    std::string at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk.str()};

  disk.write("Quorvane/Dexalune/vantrel.ini",
             std::string("[Config]\nLastPanelUsed=Full\nMulticastGroup=") + kGroup +
                 "\nListenPort=" + std::to_string(kPort) + "\nXPlanePopOutChecking=no\n");
  // An application row: nothing the catalog check could ask about.
  disk.write("Quorvane/Dexalune/Panel_Full/Full.cfg", "Tool,App,/opt/tool,Y,,,,\n");
  {
    // Fill the disk to the last byte.
    const int fd = ::open(disk.file("filler").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
  }

  const std::string program = std::string(VANTREL_BIN_DIR) + "/vantrel";
  const std::string errors = outside.file("stderr");
  // This process runs this one test only (in its namespaces): its environment is the
  // program's.
  setenv("APPDATA", disk.str().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    const int null = ::open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  struct EndChild {
    pid_t pid;
    ~EndChild() {
      if (pid > 0 && ::kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
    }
  } end{pid};

  // Its listener is bound from the splash on; the start-up is over a little after the
  // splash's two seconds.
  const auto startDeadline = Clock::now() + std::chrono::seconds(30);
  while (!listening(kPort) && Clock::now() < startDeadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(listening(kPort)) << "the program did not start listening";
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));

  PosixPlatform network;
  const auto sent = Clock::now();
  ASSERT_EQ(network.sendMulticast(kGroup, kPort, "PNL:Kill"), "");
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
         Clock::now() - sent < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
  ASSERT_EQ(done, pid) << "still running " << ms
                       << " ms after PNL:Kill (a box waiting for a click?)\n"
                       << readFile(errors);
  end.pid = 0;
  std::cout << "PNL:Kill to exit with a full data disk: " << ms << " ms\n";
  EXPECT_LT(ms, 2000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "a clean close, not the deadline's: " << status << "\n"
      << readFile(errors);
  EXPECT_NE(readFile(errors).find("Unable to write to"), std::string::npos) << readFile(errors);
}

}  // namespace
}  // namespace vantrel::test
#endif
