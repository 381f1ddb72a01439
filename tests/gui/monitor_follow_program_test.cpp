// The program itself with sample instruments on named screens (Qt's offscreen platform
// takes its screens from a file): a panel laid out on two monitors is started after the
// system swapped their order, then after one was unplugged and the other made smaller.
// The placement files are rewritten before the instruments start, and every window opens
// on the monitor it was laid out on, or on the fallback, inside it.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "store/IniFile.h"
#include "support/PrivateNetwork.h"
#include "support/TempDir.h"

namespace vantrel::test {
namespace {

using Clock = std::chrono::steady_clock;

// The part of a window the manager keeps on its monitor, at the least.
constexpr int kMinVisibleForTest = 48;

struct Screen {
  std::string name;
  int x, y, width, height;
};

struct Window {
  int pid = 0;
  std::string screen;
  int x = 0, y = 0, width = 0, height = 0;
};

std::string layoutJson(const std::vector<Screen>& screens) {
  std::string json = "{\"screens\": [";
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const Screen& s = screens[i];
    json += std::string(i ? ", " : "") + "{\"name\": \"" + s.name +
            "\", \"x\": " + std::to_string(s.x) + ", \"y\": " + std::to_string(s.y) +
            ", \"width\": " + std::to_string(s.width) +
            ", \"height\": " + std::to_string(s.height) +
            ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}";
  }
  return json + "]}";
}

std::map<std::string, Window> readWindows(const std::string& path) {
  std::map<std::string, Window> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Window w;
    std::string file;
    if (fields >> w.pid >> file >> w.screen >> w.x >> w.y >> w.width >> w.height) out[file] = w;
  }
  return out;
}

struct ProgramRun {
  TempDir& data;
  std::string log;
  pid_t pid = -1;

  // Runs the program on these screens with the panel named on its command line (a start),
  // until both instruments have opened their windows.
  ProgramRun(TempDir& d, const std::vector<Screen>& screens, const std::string& tag) : data(d) {
    const std::string layout = data.file("screens-" + tag + ".json");
    writeFile(layout, layoutJson(screens));
    log = data.file("windows-" + tag + ".log");
    const std::string program = std::string(VANTREL_BIN_DIR) + "/vantrel";
    setenv("APPDATA", data.str().c_str(), 1);
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + layout).c_str(), 1);
    setenv("VANTREL_SAMPLE_WINDOW_LOG", log.c_str(), 1);
    pid = fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      execl(program.c_str(), program.c_str(), "Twin", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  std::map<std::string, Window> waitForWindows(std::size_t count) {
    const auto deadline = Clock::now() + std::chrono::seconds(40);
    std::map<std::string, Window> windows;
    while ((windows = readWindows(log)).size() < count && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return windows;
  }
  // Ends the program as a logout does; it stops the panel on its way out.
  void end(const std::map<std::string, Window>& windows) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (waitpid(pid, &status, WNOHANG) == 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (::kill(pid, 0) == 0) {
      ::kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    pid = -1;
    for (const auto& [file, w] : windows) {
      const auto gone = Clock::now() + std::chrono::seconds(3);
      while (::kill(w.pid, 0) == 0 && Clock::now() < gone)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_NE(::kill(w.pid, 0), 0) << file << " still runs after the program ended";
      ::kill(w.pid, SIGKILL);
    }
  }
  ~ProgramRun() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

std::string key(const TempDir& data, const std::string& file, const char* section,
                const char* name) {
  return IniFile(data.file("Quorvane/Dexalune/Panel_Twin/" + file))
      .readString(section, name, "<none>");
}

TEST(ProgramMonitors, APanelFollowsItsMonitorsWhenTheyAreRenumberedRemovedAndResized) {
  if (!inPrivateNetwork()) return;
  // The crash below leaves no core file.
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  TempDir data;
  const std::string panel = "Quorvane/Dexalune/Panel_Twin/";
  data.write("Quorvane/Dexalune/vantrel.ini",
             "[Config]\r\nMulticastGroup=239.7.7.11\r\nListenPort=48139\r\n"
             "XPlanePopOutChecking=no\r\n");
  data.write(panel + "Twin.cfg",
             "\"Heading\",\"49104\",\"Instruments_Brantic\\N@Heading.exe\",\"Y\","
             "\"224.11.5.62\",\"45000\",\"1\",\"1\"\r\n"
             "\"Tachometer\",\"49105\",\"Instruments_Brantic\\E@Tachometer.exe\",\"Y\","
             "\"224.11.5.62\",\"45000\",\"1\",\"1\"\r\n");
  // Laid out on DP-1 (left, 1920 x 1080) and DP-2 (right, 1280 x 1024), numbered as the
  // system listed them; the heading on DP-2, the tachometer far right on DP-1, the
  // background on DP-2; instruments of a missing monitor go to DP-1.
  data.write(panel + "Twin.ini",
             "[Config]\r\nPanelName=Twin\r\nShowBackground=0\r\nPanelMonitor=1\r\n"
             "No_of_Screens=2\r\nScreen_0_Height=1080\r\nScreen_0_Width=1920\r\n"
             "Screen_1_Height=1024\r\nScreen_1_Width=1280\r\nShowBezels=1\r\n"
             "EnableLighting=0\r\nScreen_0_Left=0\r\nScreen_0_Top=0\r\nScreen_0_Name=DP-1\r\n"
             "Screen_1_Left=1920\r\nScreen_1_Top=0\r\nScreen_1_Name=DP-2\r\n"
             "Screen_Identities=2\r\nFallbackMonitor=0\r\n");
  data.write(panel + "Scrimlay.ini",
             "[Settings]\r\nSizeType=1\r\nMonitor=1\r\nWidth=1280\r\nHeight=1024\r\n"
             "[Position]\r\nTop=0\r\nLeft=1920\r\n");
  data.write(panel + "Heading1.ini",
             "[Position]\r\nMonitor=1\r\nX=100\r\nY=50\r\nIsLocked=False\r\n"
             "[Size]\r\nScaleSize=1\r\n");
  data.write(panel + "Tachometer1.ini",
             "[Position]\r\nMonitor=0\r\nX=1500\r\nY=300\r\nIsLocked=False\r\n"
             "[Size]\r\nScaleSize=1\r\n");

  {
    // The offscreen platform lists screens by name, as a system lists them by connector:
    // the left monitor moved to connector DP-3 comes after DP-2 now.
    SCOPED_TRACE("the two monitors swapped their numbers");
    ProgramRun run(data, {{"DP-2", 1920, 0, 1280, 1024}, {"DP-3", 0, 0, 1920, 1080}}, "swapped");
    const auto windows = run.waitForWindows(2);
    ASSERT_EQ(windows.size(), 2u) << "the instruments did not open";
    EXPECT_EQ(key(data, "Heading1.ini", "Position", "Monitor"), "0");
    EXPECT_EQ(key(data, "Tachometer1.ini", "Position", "Monitor"), "1");
    EXPECT_EQ(key(data, "Scrimlay.ini", "Settings", "Monitor"), "0");
    EXPECT_EQ(key(data, "Scrimlay.ini", "Position", "Left"), "1920");
    EXPECT_EQ(key(data, "Twin.ini", "Config", "PanelMonitor"), "0");
    EXPECT_EQ(key(data, "Twin.ini", "Config", "FallbackMonitor"), "1");
    EXPECT_EQ(key(data, "Twin.ini", "Config", "Screen_1_Name"), "DP-3");
    // Each instrument read its file when it started: it opened where it was laid out.
    const Window& heading = windows.at("Heading1.ini");
    EXPECT_EQ(heading.screen, "DP-2");
    EXPECT_EQ(heading.x, 1920 + 100);
    EXPECT_EQ(heading.y, 50);
    const Window& tach = windows.at("Tachometer1.ini");
    EXPECT_EQ(tach.screen, "DP-3");
    EXPECT_EQ(tach.x, 1500);

    // A crash of an instrument while the panel runs: the program's watchdog starts it
    // again, and it opens where it was.
    ASSERT_EQ(::kill(heading.pid, SIGSEGV), 0);
    const auto crashed = Clock::now();
    std::map<std::string, Window> again;
    while (Clock::now() - crashed < std::chrono::seconds(2) &&
           (again = readWindows(run.log))["Heading1.ini"].pid == heading.pid)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(again["Heading1.ini"].pid, heading.pid) << "not running again within two seconds";
    EXPECT_EQ(again["Heading1.ini"].screen, "DP-2");
    run.end(again);
  }
  {
    SCOPED_TRACE("DP-2 unplugged, DP-3 set to 1280 x 720");
    ProgramRun run(data, {{"DP-3", 0, 0, 1280, 720}}, "removed");
    const auto windows = run.waitForWindows(2);
    ASSERT_EQ(windows.size(), 2u) << "the instruments did not open";
    EXPECT_EQ(key(data, "Heading1.ini", "Position", "Monitor"), "0");
    EXPECT_EQ(key(data, "Tachometer1.ini", "Position", "Monitor"), "0");
    EXPECT_EQ(key(data, "Tachometer1.ini", "Position", "X"), "860") << "kept off the right edge";
    EXPECT_EQ(key(data, "Scrimlay.ini", "Settings", "Width"), "1280");
    for (const auto& [file, w] : windows) {
      EXPECT_EQ(w.screen, "DP-3") << file;
      EXPECT_GE(w.x, 0) << file;
      EXPECT_GE(w.y, 0) << file;
      EXPECT_LE(w.x + kMinVisibleForTest, 1280) << file;
      EXPECT_LE(w.y + kMinVisibleForTest, 720) << file;
    }
    run.end(windows);
  }
}

}  // namespace
}  // namespace vantrel::test
#endif
