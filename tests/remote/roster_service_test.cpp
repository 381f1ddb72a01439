// This PC's part in the cockpit roster with the page off, over real sockets inside a
// private network namespace: what it announces and when, and what it hears.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/Sockets.h"
#include "remote/RemoteService.h"
#include "support/FakePlatform.h"
#include "support/PrivateNetwork.h"
#include "support/TempDir.h"
#ifdef _WIN32
#include "platform/win32/Win32Platform.h"
using HostPlatform = vantrel::Win32Platform;
#else
#include "platform/posix/PosixPlatform.h"
using HostPlatform = vantrel::PosixPlatform;
#endif

namespace vantrel::test {
namespace {

using Clock = std::chrono::steady_clock;
const std::string kGroup = "239.7.7.8";
constexpr int kRosterTestPort = 48071;

std::vector<std::string> panelsIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().rfind("Panel_", 0) == 0)
      names.push_back(e.path().filename().string().substr(6));
  std::sort(names.begin(), names.end());
  return names;
}

// Another PC's ear on the roster.
struct Ear {
  std::unique_ptr<UdpSocket> socket;
  Ear() {
    UdpOptions o;
    o.Port = kRosterTestPort;
    o.ReuseAddress = true;
    o.JoinGroup = kGroup;
    std::string error;
    socket = openUdpSocket(o, error);
    EXPECT_TRUE(socket) << error;
  }
  // The next announcement of computer that satisfies want, within timeoutMs.
  template <class Want>
  std::optional<PcState> next(const std::string& computer, int timeoutMs, Want want) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string bytes;
    while (socket && Clock::now() < end) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (socket->receive(bytes, kMaxAnnouncement, static_cast<int>(left)) != SocketWait::Data)
        continue;
      const auto s = decodeAnnouncement(bytes);
      if (s && s->Computer == computer && want(*s)) return s;
    }
    return std::nullopt;
  }
};

RemoteConfig rosterOnly(const std::string& panelFolder) {
  RemoteConfig c;
  c.Computer = "COCKPIT-7";
  c.Version = "9.9";
  c.Group = kGroup;
  c.ListenPort = 48133;
  c.RosterPort = kRosterTestPort;
  c.PanelFolder = panelFolder;
  return c;
}

TEST(RosterService, EveryProgramAnnouncesItselfWithThePageOff) {
  if (!inPrivateNetwork()) return;
  HostPlatform host;
  FakePlatform platform;
  platform.realNetwork = &host;
  TempDir data;
  std::filesystem::create_directories(data.path() / "Panel_A320");
  std::filesystem::create_directories(data.path() / "Panel_B737");
  Ear ear;
  RemoteService service(platform);
  const auto folder = data.path();
  ASSERT_EQ(service.start(rosterOnly(data.str()), [folder] { return panelsIn(folder); }), "");
  EXPECT_TRUE(service.active());
  EXPECT_FALSE(service.pageServing());

  const auto any = [](const PcState&) { return true; };
  const auto first =
      ear.next("COCKPIT-7", 1500, [](const PcState& s) { return !s.Panels.empty(); });
  ASSERT_TRUE(first) << "announced at once";
  EXPECT_EQ(first->Version, "9.9");
  EXPECT_EQ(first->Page, "") << "no page to offer";
  EXPECT_EQ(first->Panels, (std::vector<std::string>{"A320", "B737"}));
  EXPECT_FALSE(first->Running);

  // A change goes out at once, not with the next round.
  PcState now;
  now.Panel = "B737";
  now.Running = true;
  now.InstrumentsRunning = 2;
  now.InstrumentsExpected = 3;
  service.publish(now);
  const auto changed = ear.next("COCKPIT-7", 1000, [](const PcState& s) { return s.Running; });
  ASSERT_TRUE(changed) << "the change was announced within a second";
  EXPECT_EQ(changed->Panel, "B737");
  EXPECT_EQ(changed->InstrumentsRunning, 2);
  EXPECT_EQ(changed->InstrumentsExpected, 3);
  EXPECT_EQ(changed->Panels, first->Panels) << "the service keeps what it did not get";

  // Unchanged, it is heard again every two seconds.
  EXPECT_TRUE(ear.next("COCKPIT-7", 3000, any)) << "announced again without a change";

  // A panel made in the folder is listed again and announced.
  std::filesystem::create_directories(data.path() / "Panel_C172 Skyhawk");
  const auto listed =
      ear.next("COCKPIT-7", 3000, [](const PcState& s) { return s.Panels.size() == 3; });
  ASSERT_TRUE(listed) << "a new panel is announced";
  EXPECT_EQ(listed->Panels.back(), "C172 Skyhawk");
  EXPECT_EQ(listed->Panel, "B737");

  // What another PC announces shows in the cockpit; what claims to be this PC does not.
  PcState other;
  other.Computer = "COCKPIT-8";
  other.Panel = "A320";
  PcState me;
  me.Computer = "cockpit-7";
  me.Panel = "Forged";
  for (const auto& s : {other, me})
    ASSERT_EQ(ear.socket->sendTo(kGroup, kRosterTestPort, encodeAnnouncement(s)), "");
  bool heard = false;
  for (int i = 0; i < 100 && !heard; ++i) {
    heard = !service.cockpit()->view().peers.empty();
    if (!heard) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const Cockpit::View v = service.cockpit()->view();
  ASSERT_EQ(v.peers.size(), 1u);
  EXPECT_EQ(v.peers[0].Computer, "COCKPIT-8");
  EXPECT_EQ(v.local.Panel, "B737");

  const auto stopAt = Clock::now();
  service.stop();
  EXPECT_LT(Clock::now() - stopAt, std::chrono::seconds(1));
  EXPECT_FALSE(service.active());
}

TEST(RosterService, WithoutANetworkNothingRuns) {
  FakePlatform platform;  // no sockets at all
  RemoteService service(platform);
  const std::string problem = service.start(rosterOnly(""), [] {
    ADD_FAILURE() << "nothing is listed without a roster";
    return std::vector<std::string>{};
  });
  EXPECT_NE(problem.find("roster cannot be joined"), std::string::npos) << problem;
  EXPECT_FALSE(service.active()) << "no thread for nothing to do";
  service.publish(PcState{});  // harmless
  service.stop();
}

}  // namespace
}  // namespace vantrel::test
