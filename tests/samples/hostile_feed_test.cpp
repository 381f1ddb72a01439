// A real sample instrument under a hostile feed: absurd values, a flood of distinct names
// and long datagrams leave it responsive (it ends within a second of SIGTERM) and within a
// few MB of its memory, with nothing left running once the flood is over.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/posix/PosixPlatform.h"
#include "support/PrivateNetwork.h"
#include "support/TempDir.h"

namespace vantrel::samples {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kPort = 45190;
const char* const kGroup = "239.7.7.40";

std::string procField(pid_t pid, const char* file, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  return {};
}

long rssKb(pid_t pid) { return std::atol(procField(pid, "status", "VmRSS:").c_str()); }

// User and system time in clock ticks.
long cpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream rest(all.substr(all.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) stime = std::atol(field.c_str());
  }
  return utime + stime;
}

// The port is bound once /proc lists it (in hexadecimal, after the address).
bool portBound(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/net/udp");
  char hex[8];
  std::snprintf(hex, sizeof hex, ":%04X", kPort);
  std::string line;
  while (std::getline(in, line))
    if (line.find(hex) != std::string::npos) return true;
  return false;
}

double cpuShareOver(pid_t pid, std::chrono::milliseconds span) {
  const long before = cpuTicks(pid);
  std::this_thread::sleep_for(span);
  return static_cast<double>(cpuTicks(pid) - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) /
         (static_cast<double>(span.count()) / 1000.0);
}

TEST(SampleHostileFeed, AbsurdValuesAndFloodsLeaveTheInstrumentResponsiveAndSmall) {
  if (!test::inPrivateNetwork()) return;
  test::TempDir dir;
  dir.write("Quorvane/Dexalune/Panel_P/P.ini", "[Config]\r\n");
  const std::string program = VANTREL_SAMPLE_HEADING;
  std::vector<std::string> args = {program, "49101", "P", "127.0.0.1", std::to_string(kPort),
                                   "1",     "true",  "0", "false",     "1",
                                   kGroup};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = {"APPDATA=" + dir.str(), "HOME=" + dir.str(),
                                  "QT_QPA_PLATFORM=offscreen"};
  if (const char* asan = std::getenv("ASAN_OPTIONS"))
    env.push_back(std::string("ASAN_OPTIONS=") + asan);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
  struct Reap {
    pid_t pid;
    ~Reap() {
      if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } reap{pid};
  const auto ready = Clock::now() + 20s;
  while (!portBound(pid) && Clock::now() < ready) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(portBound(pid));

  PosixPlatform net;
  auto send = [&](const std::string& text) { net.sendMulticast(kGroup, kPort, text); };
  // A normal feed first, to take the memory it settles at.
  for (int i = 0; i < 20; ++i) {
    send("ias=100;hdg=" + std::to_string(90 + i) + ";alt=3000");
    std::this_thread::sleep_for(50ms);
  }
  std::this_thread::sleep_for(1s);
  const long baseline = rssKb(pid);
  ASSERT_GT(baseline, 0);

  // The flood: absurd values between long datagrams and 10 000 distinct names, twice over.
  const std::vector<std::string> absurd = {
      "hdg=1e20",         "hdg=100000000000000000000", "hdg=-1e308;ias=nan",
      "alt=inf;vsi=-inf", "roll=1e300;pitch=-1e300",   "hdg=" + std::string(5000, '9')};
  std::string junk(60000, 'x');
  for (std::size_t i = 0; i < junk.size(); i += 7) junk[i] = i % 2 ? ';' : '=';
  for (int round = 0; round < 2; ++round) {
    for (int d = 0; d < 100; ++d) {
      std::string names;
      for (int i = 0; i < 100; ++i)
        names +=
            "name" + std::to_string(round * 10000 + d * 100 + i) + "=" + std::to_string(i) + ";";
      send(names);
      send(absurd[static_cast<std::size_t>(d) % absurd.size()]);
      if (d % 10 == 0) send(junk);
    }
    std::this_thread::sleep_for(200ms);
  }
  // With the flood behind it and nothing arriving, the needles settle and it rests: no
  // work, no growth.
  std::this_thread::sleep_for(3s);
  EXPECT_LT(cpuShareOver(pid, 1500ms), 0.10);
  EXPECT_LT(rssKb(pid) - baseline, 4 * 1024) << "baseline " << baseline << " kB";

  // Stop: ends within a second, having written its placement file.
  const auto stop = Clock::now();
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() - stop < 1s)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(done, pid) << "still running a second after SIGTERM";
  reap.pid = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(dir.exists("Quorvane/Dexalune/Panel_P/Heading1.ini"));
}

}  // namespace
}  // namespace vantrel::samples
