// vantrel-link as a program against the simulator doubles, over real sockets inside a
// private network namespace: the panel switches of a real listener, the feed the
// instruments read, and what a network does to packets.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "link/Feed.h"
#include "link/XPlane.h"
#include "net/net_fixture.h"
#include "platform/posix/PosixPlatform.h"
#include "support/FakeSimulators.h"
#include "support/PrivateNetwork.h"
#include "support/TempDir.h"

namespace vantrel::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const char* const kGroup = "239.7.7.21";
constexpr int kListenPort = 48131;
constexpr int kFeedPort = 45131;

// The link as a child process, ended (SIGKILL) when the object goes.
struct LinkProcess {
  PosixPlatform& platform;
  ProcessHandle handle = 0;
  LinkProcess(PosixPlatform& p, const std::string& arguments) : platform(p) {
    handle = platform.createProcess(std::string("\"") + VANTREL_BIN_DIR "/vantrel-link\" " +
                                    arguments + " --group " + kGroup + " --listen-port " +
                                    std::to_string(kListenPort) + " --feed-port " +
                                    std::to_string(kFeedPort));
  }
  ~LinkProcess() {
    platform.terminateProcess(handle, 0);
    platform.closeProcess(handle);
  }
  // Resident memory in kB, from /proc.
  long rssKb() const {
    const auto id = platform.processIdentity(handle);
    if (!id) return -1;
    std::ifstream in("/proc/" + std::to_string(id->pid) + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
  }
};

// Collects what arrives on one port of the group.
struct Collector {
  std::unique_ptr<MulticastReceiver> receiver;
  Collector(PosixPlatform& p, int port) : receiver(p.openMulticastReceiver(kGroup, port, 8192)) {}
  // Datagrams received within ms.
  std::vector<std::string> during(int ms) {
    std::vector<std::string> got;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    std::string bytes;
    while (Clock::now() < end) {
      const int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
      if (receiver->receive(bytes, std::max(1, left)) == MulticastReceiver::Wait::Datagram)
        got.push_back(bytes);
    }
    return got;
  }
  // The first datagram within ms that satisfies ok; empty when none.
  std::string waitFor(int ms, const std::function<bool(const std::string&)>& ok) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    std::string bytes;
    while (Clock::now() < end)
      if (receiver->receive(bytes, 100) == MulticastReceiver::Wait::Datagram && ok(bytes))
        return bytes;
    return {};
  }
};

double feedValue(const std::string& feed, const std::string& name) {
  const std::string key = name + "=";
  std::size_t at = feed.rfind(key, 0) == 0 ? 0 : feed.find(";" + key);
  if (at == std::string::npos) return -1e9;
  if (at != 0) ++at;
  return std::stod(feed.substr(at + key.size()));
}

void flyC172(FakeXPlane& sim, const char* tail) {
  sim.setText("sim/aircraft/view/acf_ICAO", "C172");
  sim.setText("sim/aircraft/view/acf_tailnum", tail);
  sim.setValue("sim/cockpit2/gauges/indicators/airspeed_kts_pilot", 97.5f);
  sim.setValue("sim/flightmodel/position/mag_psi", 123.0f);
}

TEST(LinkXPlane, TheManagerFollowsTheAircraftAcrossLiveriesRulesAndSilence) {
  if (!inPrivateNetwork()) return;
  PosixPlatform real;
  PanelsFixture f({"A320", "B737", "C172 Skyhawk"});
  f.platform.realNetwork = &real;
  std::filesystem::create_directories(f.dataFolder());
  writeFile(f.settingsFile(), "[Config]\nListenPort=" + std::to_string(kListenPort) +
                                  "\nMulticastGroup=" + kGroup +
                                  "\nPanelSwitching=yes\nAutoStart=yes\nXPlanePopOutChecking=no\n"
                                  "LastPanelUsed=A320\n");
  TfrmMainSeam::setup(f.m).Arguments = {"start"};
  f.ui.expectMessage(
      "Missing instrument file for A320 gauge\n\rDid you install all instument add-ons?");
  f.m.FormShow();
  ASSERT_TRUE(f.m.listener().active());
  ASSERT_TRUE(f.running());

  FakeXPlane sim(0, /*beacon=*/true);
  flyC172(sim, "N12345");
  TempDir dir;
  dir.write("rules", "B738* = B737\n");
  Collector feed(real, kFeedPort);
  LinkProcess link(real,
                   "xplane --rules \"" + dir.str() + "/rules\" --stop-when-gone --gone-after 2");

  // Found by its beacon; the first id switches A320 to C172 Skyhawk.
  ASSERT_TRUE(f.ui.runNext(8000)) << "no command from the link";
  EXPECT_EQ(f.m.CurrentPanel(), "C172 Skyhawk");
  EXPECT_TRUE(f.running());
  const auto subs = sim.subscriptions();
  ASSERT_EQ(subs.size(), link::feedSources().size() + 40);
  EXPECT_EQ(subs.at(0).Frequency, 20);
  EXPECT_EQ(subs.at(0).Dataref, link::feedSources()[0].XPlane);
  EXPECT_EQ(subs.at(1000).Dataref, "sim/aircraft/view/acf_ICAO[0]");
  EXPECT_EQ(subs.at(1039).Dataref, "sim/aircraft/view/acf_ICAO[39]");

  // The needles' values, 20 times a second (what queued up so far aside).
  feed.during(100);
  const auto values = feed.during(1000);
  EXPECT_GE(values.size(), 15u);
  EXPECT_LE(values.size(), 25u);
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(feedValue(values.back(), "ias"), 97.5);
  EXPECT_EQ(feedValue(values.back(), "hdg"), 123);

  // Another livery of the same model: the panel stays, nothing is sent.
  sim.setText("sim/aircraft/view/acf_tailnum", "D-EXYZ");
  EXPECT_FALSE(f.ui.runNext(1500));
  // Another model: the rules file maps it to a panel.
  f.platform.log.clear();
  sim.setText("sim/aircraft/view/acf_ICAO", "B738");
  ASSERT_TRUE(f.ui.runNext(3000));
  EXPECT_EQ(f.m.CurrentPanel(), "B737");
  EXPECT_EQ(f.started(), (std::vector<std::string>{"background", "B737"}));

  // Garbage from the simulator's port and elsewhere changes nothing.
  for (const std::string& junk :
       {std::string("RREF"), std::string("RREF,\x01\x02\x03", 8), std::string(9000, 'R'),
        std::string("BECN"), std::string("\0\0\0\0\0\0\0\0", 8)})
    sim.sendToClient(junk);
  EXPECT_FALSE(f.ui.runNext(800));
  EXPECT_EQ(feedValue(feed.waitFor(1000, [](const std::string&) { return true; }), "ias"), 97.5);

  // Silent for 2 seconds: the panel stops. Back: the id and Start bring it back.
  sim.setSilent(true);
  const auto silentAt = Clock::now();
  ASSERT_TRUE(f.ui.runNext(5000));
  EXPECT_FALSE(f.running());
  EXPECT_GE(Clock::now() - silentAt, 1800ms);
  feed.during(100);
  EXPECT_TRUE(feed.during(500).empty()) << "no feed while the simulator is gone";
  sim.setSilent(false);
  sim.restart();  // it forgot the subscriptions, so the link must subscribe again
  ASSERT_TRUE(f.ui.runNext(8000));
  EXPECT_TRUE(f.running());
  EXPECT_EQ(f.m.CurrentPanel(), "B737");
  EXPECT_EQ(sim.subscriptions().size(), link::feedSources().size() + 40);
  f.m.FormClose();
}

TEST(LinkXPlane, SurvivesAFloodOfGarbageWithoutGrowing) {
  if (!inPrivateNetwork()) return;
  PosixPlatform real;
  FakeXPlane sim;
  flyC172(sim, "N1");
  Collector commands(real, kListenPort);
  LinkProcess link(real, "xplane --host 127.0.0.1 --port " + std::to_string(sim.port()));
  ASSERT_EQ(commands.waitFor(5000, [](const std::string&) { return true; }), "PNL:C172");
  // Eight seconds of junk among the real packets; memory is measured after the first two.
  long before = -1;
  std::string junk;
  const auto start = Clock::now();
  for (int i = 0; Clock::now() - start < 8s; ++i) {
    junk.assign(static_cast<std::size_t>(i * 7919 % 1500), static_cast<char>(i));
    if (i % 3 == 0) junk.replace(0, std::min<std::size_t>(5, junk.size()), "RREF,");
    sim.sendToClient(junk);
    if (i % 50 == 0) std::this_thread::sleep_for(5ms);
    if (before < 0 && Clock::now() - start > 2s) before = link.rssKb();
  }
  const long after = link.rssKb();
  ASSERT_GT(before, 0);
  EXPECT_LT(after - before, 512) << before << " kB, then " << after << " kB";
  // Still following: a new model is still announced.
  sim.setText("sim/aircraft/view/acf_ICAO", "PA28");
  EXPECT_EQ(commands.waitFor(3000, [](const std::string&) { return true; }), "PNL:PA28");
}

TEST(LinkXPlane, ABeaconSentToThisComputerAloneMakesItSendNothing) {
  if (!inPrivateNetwork()) return;
  PosixPlatform real;
  std::string error;
  // The address a forged beacon names: a port of ours on loopback.
  auto victim = openUdpSocket(UdpOptions{}, error);
  ASSERT_TRUE(victim) << error;
  auto sender = openUdpSocket(UdpOptions{}, error);
  ASSERT_TRUE(sender) << error;
  LinkProcess link(real, "xplane");
  std::this_thread::sleep_for(500ms);
  std::string b("BECN\0\x01\x02", 7);
  b += link::xplane::littleEndian32(1) + link::xplane::littleEndian32(120001) +
       link::xplane::littleEndian32(1);
  b += static_cast<char>(victim->localPort() & 0xFF);
  b += static_cast<char>(victim->localPort() >> 8);
  b += std::string("x\0", 2);
  int received = 0;
  std::string bytes;
  const auto end = Clock::now() + 4s;
  while (Clock::now() < end) {
    sender->sendTo("127.0.0.1", link::xplane::kBeaconPort, b);
    while (victim->receive(bytes, 2048, 50) == SocketWait::Data) ++received;
  }
  EXPECT_EQ(received, 0);
}

TEST(LinkFlightGear, TheFeedFollowsThePropertyServerAndItsAbsenceStopsThePanel) {
  if (!inPrivateNetwork()) return;
  PosixPlatform real;
  Collector commands(real, kListenPort);
  Collector feed(real, kFeedPort);
  FakeFlightGear fg;
  fg.set("/sim/aircraft", "c172p");
  fg.set("/instrumentation/airspeed-indicator/indicated-speed-kt", "88.25");
  fg.set("/orientation/heading-magnetic-deg", "45");
  fg.set("/orientation/roll-deg", "0");
  fg.set("/controls/gear/brake-parking", "true");
  LinkProcess link(real, "flightgear --host 127.0.0.1 --port " + std::to_string(fg.port()) +
                             " --stop-when-gone --gone-after 2");
  EXPECT_EQ(commands.waitFor(5000, [](const std::string&) { return true; }), "PNL:c172p");
  const std::string first = feed.waitFor(2000, [](const std::string&) { return true; });
  EXPECT_EQ(feedValue(first, "ias"), 88.25) << first;
  EXPECT_EQ(feedValue(first, "hdg"), 45);
  EXPECT_EQ(feedValue(first, "brake"), 1);
  // Tied properties (no listener possible) follow the flight too.
  fg.set("/orientation/roll-deg", "-24.5");
  fg.set("/orientation/heading-magnetic-deg", "270.5");
  EXPECT_FALSE(feed.waitFor(2000,
                            [](const std::string& d) {
                              return feedValue(d, "hdg") == 270.5 && feedValue(d, "roll") == -24.5;
                            })
                   .empty());
  // Read at the feed rate: about 20 rounds a second, never more.
  const int before = fg.gets();
  std::this_thread::sleep_for(1s);
  const int rounds = (fg.gets() - before) / static_cast<int>(link::feedSources().size() + 1);
  EXPECT_GE(rounds, 12);
  EXPECT_LE(rounds, 22);
  // A dropped connection is made again at once: no command, and the values go on.
  fg.dropConnection();
  EXPECT_TRUE(commands.during(2500).empty());
  EXPECT_EQ(fg.connections(), 2);
  fg.set("/orientation/heading-magnetic-deg", "90");
  EXPECT_FALSE(
      feed.waitFor(2000, [](const std::string& d) { return feedValue(d, "hdg") == 90; }).empty());
  // Another aircraft.
  fg.set("/sim/aircraft", "  737-800  ");
  EXPECT_EQ(commands.waitFor(5000, [](const std::string&) { return true; }), "PNL:737-800");
  // Silent (hung) server: Stop after the silence, and no more feed.
  fg.setSilent(true);
  EXPECT_EQ(commands.waitFor(6000, [](const std::string&) { return true; }), "PNL:Stop");
  feed.during(200);
  EXPECT_TRUE(feed.during(600).empty());
  fg.setSilent(false);
  EXPECT_EQ(commands.waitFor(8000, [](const std::string&) { return true; }),
            "PNL:737-800|PNL:Start");
}

TEST(LinkFlightGear, ALoadingOrStalledServerIsWaitedForOnOneConnectionAndNeverGivesAWrongId) {
  if (!inPrivateNetwork()) return;
  PosixPlatform real;
  Collector commands(real, kListenPort);
  FakeFlightGear fg;
  fg.set("/sim/aircraft", "c172p");
  fg.set("/orientation/pitch-deg", "3");
  fg.setLoadingMs(6000);
  LinkProcess link(real, "flightgear --host 127.0.0.1 --port " + std::to_string(fg.port()));
  // Accepted long before it answers: one connection, waited on.
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(fg.connections(), 1);
  EXPECT_EQ(commands.waitFor(6000, [](const std::string&) { return true; }), "PNL:c172p");
  EXPECT_EQ(fg.connections(), 1);
  // Stalled for two seconds, again and again: the late answers are still its own, and no
  // id but the aircraft's is ever sent.
  for (int i = 0; i < 3; ++i) {
    fg.setStalled(true);
    std::this_thread::sleep_for(2s);
    fg.setStalled(false);
    for (const auto& c : commands.during(1000)) ADD_FAILURE() << "sent " << c;
  }
  EXPECT_EQ(fg.connections(), 1);
}
}  // namespace
}  // namespace vantrel::test
