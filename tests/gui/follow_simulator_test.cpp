// The program follows a simulator by itself: with FlightGear chosen in its settings file it
// runs the link as a child, switches panels by the aircraft the simulator flies, starts the
// link again when it dies, stops the panel when the simulator goes away and ends the link
// when it closes. Against the FlightGear double, in a private network.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/posix/PosixPlatform.h"
#include "support/PrivateNetwork.h"
#include "support/TempDir.h"

namespace vantrel::test {
namespace {

using Clock = std::chrono::steady_clock;

const char* const kGroup = "239.7.7.11";
const int kListenPort = 48151;
const int kFeedPort = 45151;
const int kSimPort = 5451;

// The children of a process, by the program each runs ("P@Airspeed.exe", "vantrel-link").
std::vector<std::pair<pid_t, std::string>> childrenOf(pid_t parent) {
  std::vector<std::pair<pid_t, std::string>> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    std::getline(stat, text);
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
    if (ppid != parent || state == 'Z') continue;
    std::ifstream cmd(entry.path() / "cmdline");
    std::string argv0;
    std::getline(cmd, argv0, '\0');
    found.emplace_back(std::stoi(name), std::filesystem::path(argv0).filename().string());
  }
  return found;
}

pid_t childRunning(pid_t parent, const std::string& program) {
  for (const auto& [pid, name] : childrenOf(parent))
    if (name == program) return pid;
  return 0;
}

bool waitFor(const std::function<bool()>& done, int seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

pid_t spawn(const std::vector<std::string>& args, const std::string& errors) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    const int null = ::open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

struct EndChild {
  pid_t pid;
  ~EndChild() {
    if (pid > 0 && ::kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
  }
};

TEST(FollowSimulator, TheProgramAloneSwitchesPanelsByAircraftAndStopsWhenTheSimulatorGoes) {
  if (!inPrivateNetwork()) return;
  TempDir home, outside;
  const std::string data = "Quorvane/Dexalune/";
  home.write("aircraft.rules", "c172* = C172\npa28* = PA28\n");
  home.write(data + "vantrel.ini",
             std::string("[Config]\nMulticastGroup=") + kGroup + "\nListenPort=" +
                 std::to_string(kListenPort) + "\nFlightSimPort=" + std::to_string(kFeedPort) +
                 "\nPanelSwitching=yes\nAutoStart=yes\nXPlanePopOutChecking=no\n"
                 "FollowSimulator=flightgear\nSimulatorHost=127.0.0.1\nSimulatorPort=" +
                 std::to_string(kSimPort) + "\nSimulatorRules=" + home.file("aircraft.rules") +
                 "\n");
  home.write(data + "Panel_C172 Skyhawk/C172 Skyhawk.cfg",
             "\"Airspeed\",\"49101\",\"Instruments_Brantic\\P@Airspeed.exe\",\"Y\",\"\",\"\","
             "\"1\",\"1\"\n");
  home.write(data + "Panel_C172 Skyhawk/C172 Skyhawk.ini", "[Config]\nShowBackground=0\n");
  home.write(data + "Panel_PA28 Warrior/PA28 Warrior.cfg",
             "\"Fuel\",\"49201\",\"Instruments_Ordane\\E@FuelQty.exe\",\"Y\",\"\",\"\","
             "\"1\",\"1\"\n");
  home.write(data + "Panel_PA28 Warrior/PA28 Warrior.ini", "[Config]\nShowBackground=0\n");

  setenv("APPDATA", home.str().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The simulator flies the c172p, then the pa28-161 from its 20th second (time enough for
  // a loaded machine to bring the program up), and is gone after 34 seconds.
  EndChild sim{spawn({VANTREL_TEST_HELPERS "/fake_simulator", "flightgear", "--port",
                      std::to_string(kSimPort), "--seconds", "34", "c172p", "pa28-161@20"},
                     outside.file("sim.err"))};
  const std::string errors = outside.file("vantrel.err");
  EndChild program{spawn({VANTREL_BIN_DIR "/vantrel"}, errors)};
  const pid_t p = program.pid;

  ASSERT_TRUE(waitFor([&] { return childRunning(p, "vantrel-link") != 0; }, 30))
      << "the program did not start the link\n"
      << readFile(errors);
  ASSERT_TRUE(waitFor([&] { return childRunning(p, "P@Airspeed.exe") != 0; }, 20))
      << "the c172p did not start C172 Skyhawk\n"
      << readFile(errors);

  // A link that dies is started again.
  const pid_t link = childRunning(p, "vantrel-link");
  ASSERT_EQ(::kill(link, SIGKILL), 0);
  EXPECT_TRUE(waitFor(
      [&] {
        const pid_t again = childRunning(p, "vantrel-link");
        return again != 0 && again != link;
      },
      10))
      << "the link was not started again\n"
      << readFile(errors);

  EXPECT_TRUE(waitFor(
      [&] {
        return childRunning(p, "E@FuelQty.exe") != 0 && childRunning(p, "P@Airspeed.exe") == 0;
      },
      25))
      << "the pa28-161 did not switch to PA28 Warrior\n"
      << readFile(errors);

  EXPECT_TRUE(waitFor([&] { return childRunning(p, "E@FuelQty.exe") == 0; }, 25))
      << "the panel kept running after the simulator went away\n"
      << readFile(errors);
  EXPECT_NE(childRunning(p, "vantrel-link"), 0) << "the link waits for the simulator's return";

  const pid_t lastLink = childRunning(p, "vantrel-link");
  PosixPlatform network;
  ASSERT_EQ(network.sendMulticast(kGroup, kListenPort, "PNL:Kill"), "");
  int status = 0;
  EXPECT_TRUE(waitFor([&] { return waitpid(p, &status, WNOHANG) == p; }, 10));
  program.pid = 0;
  const auto alive = [](pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const auto close = text.rfind(')');
    return close != std::string::npos && text.size() > close + 2 && text[close + 2] != 'Z';
  };
  EXPECT_TRUE(waitFor([&] { return !alive(lastLink); }, 3)) << "the link ended with the program";
}

}  // namespace
}  // namespace vantrel::test
#endif
