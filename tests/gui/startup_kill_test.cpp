// The program itself, seen from outside, on a cockpit PC with nobody at the screen: at
// every moment of the start-up (the splash, a message box of the start-up) PNL:Kill and
// SIGTERM end it within two seconds, with a clean close.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

#include "platform/posix/PosixPlatform.h"
#include "support/PrivateNetwork.h"
#include "support/TempDir.h"

namespace vantrel::test {
namespace {

using Clock = std::chrono::steady_clock;

const char* const kGroup = "239.7.7.11";
const int kPort = 48139;

bool listening(int port) {
  char hex[8];
  std::snprintf(hex, sizeof hex, ":%04X ", port);
  std::ifstream in("/proc/net/udp");
  std::string line;
  while (std::getline(in, line))
    if (line.find(hex) != std::string::npos) return true;
  return false;
}

struct StartupCase {
  const char* what;
  // Lays out the data folder (settings already written) so the start-up shows a box.
  std::function<void(TempDir&)> lay;
  // How long after the listener is bound the end is asked for: during the splash, or
  // once the start-up's message box is up.
  int afterMs;
  bool signal;  // SIGTERM, else PNL:Kill
  // Where the program listens: the settings file's, or the defaults when it has none.
  const char* group = kGroup;
  int port = kPort;
};

void listMissing(TempDir& home) {
  // A panel without its instrument list: the start-up reports it in an error box.
  std::filesystem::create_directories(home.path() / "Quorvane/Dexalune/Panel_Cockpit");
}

void panelFileIsAPipe(TempDir& home) {
  home.write("Quorvane/Dexalune/Panel_Cockpit/Cockpit.cfg", "Tool,App,/opt/tool,N,,,,\r\n");
  const std::string pipe = home.file("Quorvane/Dexalune/Panel_Cockpit/Cockpit.ini");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
}

void settingsFileIsAPipe(TempDir& home) {
  listMissing(home);
  const std::string pipe = home.file("Quorvane/Dexalune/vantrel.ini");
  std::filesystem::remove(pipe);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
}

void largeLeftover(TempDir& home) {
  listMissing(home);
  // What an interrupted import of an earlier version left: its removal is start-up work
  // done before the message loop runs, long enough to be under way when the end is asked.
  std::filesystem::path at = home.path() / "Quorvane/Dexalune/~Import_0123456789abcdef";
  for (int level = 0; level < 200; ++level, at /= "d") {
    std::filesystem::create_directories(at);
    for (int i = 0; i < 150; ++i) std::ofstream(at / std::to_string(i)) << 'x';
  }
}

TEST(ProgramKill, EndsWithinTwoSecondsAtEveryMomentOfTheStartUp) {
  if (!inPrivateNetwork()) return;
  const std::vector<StartupCase> cases = {
      {"PNL:Kill while an earlier run's leftover is removed", largeLeftover, 0, false},
      {"SIGTERM while an earlier run's leftover is removed", largeLeftover, 0, true},
      {"PNL:Kill during the splash", listMissing, 100, false},
      {"SIGTERM during the splash", listMissing, 100, true},
      {"PNL:Kill while the missing list is reported", listMissing, 3500, false},
      {"SIGTERM while the missing list is reported", listMissing, 3500, true},
      {"PNL:Kill while a panel file that is a pipe is reported", panelFileIsAPipe, 3500, false},
      {"PNL:Kill while a settings file that is a pipe is reported", settingsFileIsAPipe, 3500,
       false, "224.11.5.62", 48000},
  };
  const std::string program = std::string(VANTREL_BIN_DIR) + "/vantrel";
  for (const StartupCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir home, outside;
    home.write("Quorvane/Dexalune/vantrel.ini",
               std::string("[Config]\nLastPanelUsed=Cockpit\nMulticastGroup=") + kGroup +
                   "\nListenPort=" + std::to_string(kPort) + "\nXPlanePopOutChecking=no\n");
    c.lay(home);
    const std::string errors = outside.file("stderr");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setenv("APPDATA", home.str().c_str(), 1);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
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

    const auto startDeadline = Clock::now() + std::chrono::seconds(30);
    while (!listening(c.port) && Clock::now() < startDeadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(listening(c.port)) << "the program never started listening";
    std::this_thread::sleep_for(std::chrono::milliseconds(c.afterMs));

    PosixPlatform network;
    const auto sent = Clock::now();
    if (c.signal)
      ASSERT_EQ(::kill(pid, SIGTERM), 0);
    else
      ASSERT_EQ(network.sendMulticast(c.group, c.port, "PNL:Kill"), "");
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
           Clock::now() - sent < std::chrono::seconds(5))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
    ASSERT_EQ(done, pid) << "still running " << ms << " ms later\n" << readFile(errors);
    end.pid = 0;
    std::cout << c.what << ": ended after " << ms << " ms\n";
    EXPECT_LT(ms, 2000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "a clean close, not the deadline's: " << status << "\n"
        << readFile(errors);
  }
}

}  // namespace
}  // namespace vantrel::test
#endif
