// The window manager and shell-open, each through a stand-in tool put on PATH, which
// writes down how it was called. The screen saver and the sleep inhibitor, which go over
// the bus, are tested in platform_screensaver_test.cpp.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/posix/PosixPlatform.h"
#include "platform_test_util.h"

namespace vantrel {
namespace {

using namespace vantrel::testing;

class PosixDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    // Only the stand-ins and the few tools they use, so no real one is found.
    std::filesystem::create_directory(bin());
    for (const char* tool : {"sleep", "cat"})
      std::filesystem::create_symlink("/bin/" + std::string(tool), bin() + "/" + tool);
    env.set("PATH", bin());
    env.set("VANTREL_FAKE_LOG", dir / "log");
  }

  std::string bin() const { return dir / "bin"; }

  // A tool that appends its pid and arguments to the log, then runs body.
  void fakeTool(const std::string& name, const std::string& body) {
    const std::string path = bin() + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n"
                        << "echo \"" << name << " $$ $*\" >> \"$VANTREL_FAKE_LOG\"\n"
                        << body << "\n";
    chmod(path.c_str(), 0755);
  }

  std::vector<std::string> logLines() const {
    std::vector<std::string> out;
    std::ifstream in(dir / "log");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  // The line of the log without the pid: "wmctrl -k on".
  std::string logEntry(std::size_t i) const {
    const auto lines = logLines();
    if (i >= lines.size()) return "<missing>";
    const std::string& l = lines[i];
    const std::size_t a = l.find(' ');
    const std::size_t b = l.find(' ', a + 1);
    return l.substr(0, a) + (b == std::string::npos ? "" : l.substr(b));
  }
  int logPid(std::size_t i) const {
    const auto lines = logLines();
    if (i >= lines.size()) return 0;
    const std::size_t a = lines[i].find(' ');
    return std::atoi(lines[i].c_str() + a + 1);
  }

  TempDir dir;
  ScopedEnv env;
  PosixPlatform platform;
};

TEST_F(PosixDesktopTest, HangingHelperIsKilledAfterItsTime) {
  fakeTool("wmctrl", "sleep 30; echo late");
  const auto start = std::chrono::steady_clock::now();
  platform.minimizeAllWindows();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  EXPECT_GE(ms, 1900);
  EXPECT_LT(ms, 3000);
  ASSERT_EQ(logLines().size(), 1u);
  EXPECT_TRUE(isGone(logPid(0)));
  // Its own "sleep" went with its group.
  EXPECT_TRUE(waitUntil([&] { return groupMembers(logPid(0)).empty(); }, 1000));
}

TEST_F(PosixDesktopTest, MinimizeAllAsksTheWindowManagerToShowTheDesktop) {
  platform.minimizeAllWindows();  // no tool: nothing
  platform.showDesktopIcons(false);
  platform.showDesktopIcons(true);
  fakeTool("wmctrl", "");
  platform.minimizeAllWindows();
  ASSERT_EQ(logLines().size(), 1u);
  EXPECT_EQ(logEntry(0), "wmctrl -k on");
}

TEST_F(PosixDesktopTest, ShellOpenHandsDocumentsToTheOpenerAndOnlyRunProgramRuns) {
  const std::string program = dir / "Popwarden.exe";
  {
    std::ofstream(program)
        << "#!/bin/sh\necho \"popwarden $$ $#\" >> \"$VANTREL_FAKE_LOG\"\nexec sleep 5\n";
  }
  chmod(program.c_str(), 0755);
  // A manual that carries the execute bit (a copy from a stick, a shared folder) and
  // would do something if it were run.
  const std::string manual = dir / "Vantrel Manual.pdf";
  { std::ofstream(manual) << "#!/bin/sh\necho \"manual-ran $$ 0\" >> \"$VANTREL_FAKE_LOG\"\n"; }
  chmod(manual.c_str(), 0755);

  EXPECT_FALSE(platform.shellOpen(manual));  // no opener installed: nothing is run
  EXPECT_FALSE(platform.runProgram(dir / "missing.exe"));
  fakeTool("xdg-open", "exec sleep 5");

  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(platform.runProgram(program));
  EXPECT_TRUE(platform.shellOpen(manual));
  EXPECT_TRUE(platform.shellOpen("https://example.invalid/"));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  EXPECT_LT(ms, 500);  // never waits for what it opened

  ASSERT_TRUE(waitUntil([&] { return logLines().size() == 3; }, 3000));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(logLines().size(), 3u);
  std::vector<std::string> entries{logEntry(0), logEntry(1), logEntry(2)};
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"popwarden 0", "xdg-open " + manual,
                                               "xdg-open https://example.invalid/"}));

  for (std::size_t i = 0; i < 3; ++i) kill(logPid(i), SIGKILL);
  // Reaped by the platform, not left as zombies.
  EXPECT_TRUE(
      waitUntil([&] { return isGone(logPid(0)) && isGone(logPid(1)) && isGone(logPid(2)); }, 2000));
}

}  // namespace
}  // namespace vantrel
