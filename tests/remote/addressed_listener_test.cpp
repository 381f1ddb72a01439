// A command datagram addressed to one computer, received by the main window's listener
// over a real socket inside a private network namespace.
#include <gtest/gtest.h>

#include "net/net_fixture.h"
#include "platform/Sockets.h"
#include "platform/posix/PosixPlatform.h"
#include "remote/Roster.h"
#include "support/PrivateNetwork.h"

namespace vantrel::test {
namespace {

TEST(AddressedDatagram, SwitchesOnlyTheComputerItNames) {
  if (!inPrivateNetwork()) return;
  PosixPlatform real;
  PanelsFixture f;
  f.platform.realNetwork = &real;
  std::filesystem::create_directories(f.dataFolder());
  writeFile(f.settingsFile(),
            "[Config]\nListenPort=48131\nMulticastGroup=239.7.7.7\nPanelSwitching=yes\n"
            "AutoStart=yes\nXPlanePopOutChecking=no\n");
  f.m.FormShow();
  ASSERT_TRUE(f.m.Listener.active());
  EXPECT_FALSE(f.m.RemoteServiceInstance.active()) << "the page is off by default";
  const std::string me = lowerName(hostName());
  ASSERT_FALSE(me.empty());

  auto send = [&](const std::string& text) {
    ASSERT_EQ(real.sendMulticast("239.7.7.7", 48131, text), "");
  };
  send("PNL@ANOTHER-PC:B737|PNL@" + me + "x:B737");
  EXPECT_FALSE(f.ui.runNext(500)) << "items for other computers are not handed over";
  EXPECT_EQ(f.m.CurrentPanel, "");

  send("PNL@" + me + ":B737");
  ASSERT_TRUE(f.ui.runNext(3000));
  EXPECT_EQ(f.m.CurrentPanel, "B737");
  EXPECT_TRUE(f.running());

  // The plain datagram works as it always did.
  send("PNL:Stop");
  ASSERT_TRUE(f.ui.runNext(3000));
  EXPECT_FALSE(f.running());
  f.m.FormClose();
}

}  // namespace
}  // namespace vantrel::test
