// Real sockets, inside a private network namespace that holds only loopback.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>

#include "net_fixture.h"
#include "platform/posix/PosixPlatform.h"
#include "support/PrivateNetwork.h"

namespace vantrel::test {
namespace {

using Clock = std::chrono::steady_clock;

TEST(RealSocket, TheListenerFollowsDatagramsInOrder) {
  // When inPrivateNetwork() is false the test returns with no checks, so it passes without having
  // run.
  if (!inPrivateNetwork()) return;
  PosixPlatform real;
  PanelsFixture f;
  // Only networking goes to the real platform; started and stopped programs still land in
  // f.platform.log, which the checks below read.
  f.platform.realNetwork = &real;
  std::filesystem::create_directories(f.dataFolder());
  // The group and port must match the sends below. LastPanelUsed=A320 makes FormShow try that
  // panel, which has no instrument file, hence the message expected at 29.
  writeFile(f.settingsFile(),
            "[Config]\nListenPort=48123\nMulticastGroup=239.7.7.7\nPanelSwitching=yes\n"
            "XPlanePopOutChecking=no\nLastPanelUsed=A320\n");
  TfrmMainSeam::setup(f.m).Arguments = {"start"};
  f.ui.expectMessage(
      "Missing instrument file for A320 gauge\n\rDid you install all instument add-ons?");
  f.m.FormShow();
  ASSERT_TRUE(f.m.listener().active());
  ASSERT_TRUE(f.running());
  // Cleared so started() and the log show only what the datagrams cause.
  f.platform.log.clear();

  auto send = [&](const std::string& text) {
    ASSERT_EQ(real.sendMulticast("239.7.7.7", 48123, text), "");
  };
  // Another group on the same port is not the listener's.
  ASSERT_EQ(real.sendMulticast("239.7.7.8", 48123, "PNL:Stop"), "");
  // Sent before PNL:B737: if this one or the other group's PNL:Stop were acted on, the panel
  // checks after the next runNext would fail.
  send(std::string(9000, 'P'));  // too long: dropped whole
  send("PNL:B737");
  ASSERT_TRUE(f.ui.runNext(3000));
  EXPECT_EQ(f.m.CurrentPanel(), "B737");
  EXPECT_EQ(f.m.DocumentName, "B737(B737)");
  EXPECT_EQ(f.started(), (std::vector<std::string>{"background", "B737"}));
  f.platform.log.clear();

  // Two commands in one datagram, split at '|', are both handled in a single runNext, switch first
  // and stop second.
  send("PNL:C172|PNL:Stop");
  ASSERT_TRUE(f.ui.runNext(3000));
  EXPECT_EQ(f.m.CurrentPanel(), "C172 Skyhawk");
  EXPECT_FALSE(f.running());
  EXPECT_EQ(f.started(), (std::vector<std::string>{"background", "C172 Skyhawk"}));
  const auto& log = f.platform.log;
  // If no line names the C172 program, startedAt is end() and any_of yields false, so the
  // expectation fails rather than passing vacuously.
  const auto startedAt = std::find_if(log.begin(), log.end(), [](const std::string& l) {
    return l.find("C172 Skyhawk.exe") != std::string::npos;
  });
  EXPECT_TRUE(std::any_of(startedAt, log.end(), [](const std::string& l) {
    return l.rfind("terminate", 0) == 0;
  })) << "the stop comes after the switch";
  EXPECT_FALSE(f.ui.runNext(300)) << "nothing else arrived";

  const auto before = Clock::now();
  f.m.FormClose();
  // Closing must not wait out a blocking receive on the listener; one second is the bound.
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(1));
  EXPECT_FALSE(f.m.listener().active());
}

TEST(RealSocket, AListenPortTakenByAnotherProgramIsRefusedAndSaysWhy) {
  if (!inPrivateNetwork()) return;
  PosixPlatform real;
  auto first = real.openMulticastReceiver("239.7.7.7", 48124, 8192);
  ASSERT_TRUE(first);
  EXPECT_EQ(real.multicastFailure(), "");
  // With no address reuse, a second receiver on the same group and port is refused and
  // multicastFailure gives the reason.
  EXPECT_FALSE(real.openMulticastReceiver("239.7.7.7", 48124, 8192))
      << "no address reuse: the port stays the other program's";
  EXPECT_EQ(real.multicastFailure(), "the port is in use by another program");
}

// vantrel-send, run as a program.
int runSend(const std::string& arguments, const std::string& environment = "") {
  // The environment text is put before the command, so the shell sets it for this one run only;
  // all output is discarded.
  const std::string command =
      environment + " " + VANTREL_BIN_DIR "/vantrel-send " + arguments + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  // A run ended by a signal gives -1, which can match neither 0 nor 1 below.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(VantrelSend, SendsTheTextAsOneDatagramToTheGivenOrStoredGroupAndPort) {
  if (!inPrivateNetwork()) return;
  PosixPlatform real;
  TempDir home;
  home.write("Quorvane/Dexalune/vantrel.ini",
             "[Config]\nMulticastGroup=239.7.7.9\nListenPort=48126\n");
  struct Case {
    const char* what;
    std::string arguments;
    std::string group;
    int port;
    std::string received;
  };
  const std::string env = "APPDATA='" + home.str() + "'";
  // The single shell quotes in the second case keep the outer blanks, so " PNL: Stop " arrives as
  // written. The third case takes its port from --port= and its group from the file.
  const Case cases[] = {
      {"options", "--group 239.7.7.7 --port 48125 'PNL:C172|PNL:Start'", "239.7.7.7", 48125,
       "PNL:C172|PNL:Start"},
      {"the settings file", "' PNL: Stop '", "239.7.7.9", 48126, " PNL: Stop "},
      {"one option, the other stored", "--port=48127 PNL:Kill", "239.7.7.9", 48127, "PNL:Kill"},
  };
  for (const auto& c : cases) {
    // The receiver is opened before the send, because a datagram sent with no member joined is not
    // kept.
    auto receiver = real.openMulticastReceiver(c.group, c.port, 8192);
    ASSERT_TRUE(receiver) << c.what;
    ASSERT_EQ(runSend(c.arguments, env), 0) << c.what;
    std::string bytes;
    ASSERT_EQ(receiver->receive(bytes, 2000), MulticastReceiver::Wait::Datagram) << c.what;
    EXPECT_EQ(bytes, c.received) << c.what;
  }
  // Without a settings file: the built-in group and port.
  TempDir empty;
  auto receiver = real.openMulticastReceiver("224.11.5.62", 48000, 8192);
  ASSERT_TRUE(receiver);
  ASSERT_EQ(runSend("PNL:Stop", "APPDATA='" + empty.str() + "'"), 0);
  std::string bytes;
  ASSERT_EQ(receiver->receive(bytes, 2000), MulticastReceiver::Wait::Datagram);
  EXPECT_EQ(bytes, "PNL:Stop");

  // A bad group or port, or no text, is refused before anything is sent.
  for (const char* bad :
       {"--group 10.0.0.1 PNL:Stop", "--group 224.1.1 PNL:Stop", "--port 0 PNL:Stop",
        "--port 70000 PNL:Stop", "--port x PNL:Stop", "--port", "", "PNL:Stop extra"})
    EXPECT_EQ(runSend(bad, env), 1) << bad;
  // The receiver from 118 is still joined, so 200 ms of silence shows that none of the refused
  // runs sent anything.
  EXPECT_EQ(receiver->receive(bytes, 200), MulticastReceiver::Wait::Timeout);
  EXPECT_EQ(runSend("--help"), 0);
}

}  // namespace
}  // namespace vantrel::test

namespace vantrel::test {
namespace {

// With set -e, a failing ip command makes system() nonzero and is reported with the commands; the
// list is read only afterwards.
std::vector<std::string> listedAfter(PosixPlatform& platform, const std::string& commands) {
  EXPECT_EQ(std::system(("set -e; " + commands + " >/dev/null 2>&1").c_str()), 0) << commands;
  return platform.localIPv4Addresses();
}

TEST(LocalAddresses, TheInterfacesThatAreUpInAStableOrderLoopbackOnlyWhenAlone) {
  // A namespace of its own with dummy interfaces (no socket is opened here); the host
  // name resolves to nothing of this, as on machines where it gives 127.0.1.1. Where the
  // kernel has no dummy interfaces, empty bridges stand in.
  const std::string setUp =
      "ip link set lo up; "
      "add() { ip link add \"$1\" type dummy 2>/dev/null || ip link add \"$1\" type bridge; }; "
      "add d0; add d1; add d2; "
      "ip addr add 10.1.0.5/24 dev d0; ip addr add 10.1.0.6/24 dev d0; "
      "ip addr add 192.168.7.2/24 dev d1; ip addr add 172.16.0.9/16 dev d2; "
      "ip addr add fd00::9/64 dev d2; "
      "ip link set d0 up; ip link set d2 up";
  if (!inPrivateNetwork(setUp, false)) return;
  PosixPlatform platform;
  using List = std::vector<std::string>;
  // d1 is down; the IPv6 address and loopback are not offered.
  EXPECT_EQ(platform.localIPv4Addresses(), (List{"10.1.0.5", "10.1.0.6", "172.16.0.9"}));
  EXPECT_EQ(platform.localIPv4Addresses(), platform.localIPv4Addresses()) << "stable";
  // An address added later to an earlier interface still lists with its interface.
  EXPECT_EQ(listedAfter(platform, "ip link set d1 up; ip addr add 10.1.0.4/24 dev d0"),
            (List{"10.1.0.5", "10.1.0.6", "10.1.0.4", "192.168.7.2", "172.16.0.9"}));
  EXPECT_EQ(listedAfter(platform, "ip link set d0 down; ip link set d1 down"),
            (List{"172.16.0.9"}));
  // Loopback is offered only once no other interface is up; with lo down as well, the list is
  // empty.
  EXPECT_EQ(listedAfter(platform, "ip link set d2 down"), (List{"127.0.0.1"}));
  EXPECT_EQ(listedAfter(platform, "ip link set lo down"), List{});
}

}  // namespace
}  // namespace vantrel::test
