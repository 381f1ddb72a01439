// Every sample instrument under a hostile feed, as a panel runs them: absurd values, a flood of
// distinct names and long datagrams leave it responsive (it ends within a second of SIGTERM) and
// within a few MB of its memory, with nothing left running once the flood is over.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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

// Every sample instrument of the catalog, all on one port as the instruments of a panel are.
std::vector<std::string> sampleInstruments() {
  std::vector<std::string> out;
  for (const auto& set : std::filesystem::directory_iterator(VANTREL_BIN_DIR)) {
    if (set.path().filename().string().rfind("Instruments_", 0) != 0) continue;
    for (const auto& f : std::filesystem::directory_iterator(set.path()))
      if (f.path().extension() == ".exe") out.push_back(f.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string stemOf(const std::string& program) {
  const std::string name = std::filesystem::path(program).stem().string();
  return name.substr(2);
}

TEST(SampleHostileFeed, AbsurdValuesAndFloodsLeaveEveryInstrumentResponsiveAndSmall) {
  if (!test::inPrivateNetwork()) return;
  test::TempDir dir;
  dir.write("Quorvane/Dexalune/Panel_P/P.ini", "[Config]\r\n");
  const std::vector<std::string> programs = sampleInstruments();
  ASSERT_GE(programs.size(), 10u);
  std::vector<std::string> env = {"APPDATA=" + dir.str(), "HOME=" + dir.str(),
                                  "QT_QPA_PLATFORM=offscreen"};
  // A sanitized build keeps freed memory aside for a while; here it must not.
  if (const char* asan = std::getenv("ASAN_OPTIONS"))
    env.push_back(std::string("ASAN_OPTIONS=") + asan + ":quarantine_size_mb=1");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  struct Running {
    std::string stem;
    pid_t pid = 0;
    long baseline = 0;
  };
  std::vector<Running> running;
  struct Reap {
    std::vector<Running>& all;
    ~Reap() {
      for (const Running& r : all)
        if (r.pid > 0 && ::waitpid(r.pid, nullptr, WNOHANG) == 0) {
          ::kill(r.pid, SIGKILL);
          ::waitpid(r.pid, nullptr, 0);
        }
    }
  } reap{running};
  for (const std::string& program : programs) {
    std::vector<std::string> args = {program, "49101", "P", "127.0.0.1", std::to_string(kPort),
                                     "1",     "true",  "0", "false",     "1",
                                     kGroup};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    running.push_back({stemOf(program), pid, 0});
  }
  const auto ready = Clock::now() + 60s;
  for (const Running& r : running) {
    while (!portBound(r.pid) && Clock::now() < ready) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(portBound(r.pid)) << r.stem;
  }

  PosixPlatform net;
  auto send = [&](const std::string& text) { net.sendMulticast(kGroup, kPort, text); };
  // A normal feed first, to take the memory each settles at.
  for (int i = 0; i < 40; ++i) {
    send(
        "ias=100;alt=3000;rpm=2300;vsi=200;n1=80;fuel=20;oilp=55;oilt=180;volts=27;amps=3;"
        "vac=5;brake=0;pitch=1;roll=-2;hdg=" +
        std::to_string(90 + i));
    std::this_thread::sleep_for(50ms);
  }
  std::this_thread::sleep_for(1s);
  for (Running& r : running) {
    r.baseline = rssKb(r.pid);
    ASSERT_GT(r.baseline, 0) << r.stem;
  }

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
  // One absurd value alone, as a slow feed brings it: the needles move towards it smoothly.
  for (const char* alone : {"hdg=1e20", "hdg=-1e20;ias=1e300"}) {
    send(alone);
    std::this_thread::sleep_for(300ms);
  }
  // With the flood behind them and nothing arriving, the needles settle and they rest: no
  // work, no growth.
  std::this_thread::sleep_for(4s);
  for (const Running& r : running) {
    EXPECT_LT(cpuShareOver(r.pid, 500ms), 0.10) << r.stem;
    EXPECT_LT(rssKb(r.pid) - r.baseline, 4 * 1024)
        << r.stem << ", baseline " << r.baseline << " kB";
  }

  // Stop: each ends within a second of its SIGTERM, having written its placement file.
  for (Running& r : running) {
    const auto stop = Clock::now();
    ASSERT_EQ(::kill(r.pid, SIGTERM), 0);
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(r.pid, &status, WNOHANG)) == 0 && Clock::now() - stop < 1s)
      std::this_thread::sleep_for(10ms);
    EXPECT_EQ(done, r.pid) << r.stem << " still runs a second after SIGTERM";
    if (done != r.pid) continue;
    r.pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << r.stem;
    EXPECT_TRUE(dir.exists("Quorvane/Dexalune/Panel_P/" + r.stem + "1.ini")) << r.stem;
  }
}

}  // namespace
}  // namespace vantrel::samples
