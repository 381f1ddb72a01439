// A command datagram addressed to one computer, received by the main window's listener
// over a real socket inside a private network namespace.
#include <gtest/gtest.h>

#include "net/net_fixture.h"
#include "platform/Sockets.h"
#include "platform/posix/PosixPlatform.h"
#include "remote/Roster.h"
#include "remote/TfrmRemote.h"
#include "support/TempDir.h"
#include "support/PrivateNetwork.h"

namespace vantrel::test {
namespace {

TEST(AddressedDatagram, SwitchesOnlyTheComputerItNames) {
  // Returns early and passes outside a private network namespace, so no real multicast traffic
  // reaches the host's network.
  if (!inPrivateNetwork()) return;
  PosixPlatform real;
  PanelsFixture f;
  // Gives the fixture the real POSIX platform for its network calls, so the listener binds an
  // actual socket.
  f.platform.realNetwork = &real;
  std::filesystem::create_directories(f.dataFolder());
  // The port and group here must match what the send lambda uses.
  writeFile(f.settingsFile(),
            "[Config]\nListenPort=48131\nMulticastGroup=239.7.7.7\nPanelSwitching=yes\n"
            "AutoStart=yes\nXPlanePopOutChecking=no\n");
  f.m.FormShow();
  ASSERT_TRUE(f.m.listener().active());
  EXPECT_FALSE(f.m.remote().Service.pageServing()) << "the page is off by default";
  EXPECT_TRUE(f.m.remote().Service.active()) << "the roster is not";
  // Addressed items name this lowercased host name, so an empty name would leave nothing for the
  // test to address.
  const std::string me = lowerName(hostName());
  ASSERT_FALSE(me.empty());

  auto send = [&](const std::string& text) {
    ASSERT_EQ(real.sendMulticast("239.7.7.7", 48131, text), "");
  };
  // Neither item names this computer: one names another PC, the other has an extra letter after
  // this name, so the name must match exactly and a prefix is not enough.
  send("PNL@ANOTHER-PC:B737|PNL@" + me + "x:B737");
  // Waits up to 500 ms for work handed to the UI; false means the listener passed nothing on.
  EXPECT_FALSE(f.ui.runNext(500)) << "items for other computers are not handed over";
  EXPECT_EQ(f.m.CurrentPanel(), "");

  send("PNL@" + me + ":B737");
  ASSERT_TRUE(f.ui.runNext(3000));
  EXPECT_EQ(f.m.CurrentPanel(), "B737");
  EXPECT_TRUE(f.running());

  // The plain datagram works as it always did.
  send("PNL:Stop");
  ASSERT_TRUE(f.ui.runNext(3000));
  EXPECT_FALSE(f.running());
  // Closes the form while the real platform is still alive; being declared before the fixture, it
  // is destroyed after it.
  f.m.FormClose();
}

}  // namespace
}  // namespace vantrel::test

namespace vantrel::test {
namespace {

TEST(RemotePageSettings, ServedAsTheSettingsSayOrTheDialogSaysWhyNot) {
  if (!inPrivateNetwork()) return;
  PosixPlatform real;
  PanelsFixture f;
  f.platform.realNetwork = &real;
  std::filesystem::create_directories(f.dataFolder());
  // The address is not this computer's, so the page cannot open, and the PIN is too short to be
  // valid; the dialog below corrects the address.
  writeFile(f.settingsFile(),
            "[Config]\nListenPort=48132\nMulticastGroup=239.7.7.7\nXPlanePopOutChecking=no\n"
            "[Remote]\nEnabled=yes\nPort=48080\nAddress=10.9.9.9\nPin=12\n");
  f.m.FormShow();
  ASSERT_TRUE(f.m.listener().active()) << "the page never keeps the listener from starting";
  EXPECT_NE(f.m.remote().Problem.find("cannot be opened"), std::string::npos)
      << f.m.remote().Problem;
  // Reading the file back shows that the start stored a new, valid PIN in place of the short one.
  const RemoteSettings stored = readRemoteSettings(f.settingsFile());
  EXPECT_TRUE(isPin(stored.Pin)) << "a page without a valid PIN gets one: " << stored.Pin;

  // Queues a handler for the next modal dialog: it checks that the dialog shows the stored state,
  // then picks the loopback address and returns OK so the change is applied.
  f.ui.expectModal([&](TForm& form) {
    auto& d = dynamic_cast<TfrmRemote&>(form);
    EXPECT_TRUE(d.cbEnabled.Checked);
    EXPECT_NE(d.lStatus.Caption.find("cannot be opened"), std::string::npos);
    EXPECT_EQ(d.edPin.Text, stored.Pin);
    EXPECT_EQ(d.cbAddress.selectedText(), "10.9.9.9");
    // The loopback entry is found by its text, since the test does not fix its position in the
    // list.
    for (std::size_t i = 0; i < d.cbAddress.Items.size(); ++i)
      if (d.cbAddress.Items[i] == "127.0.0.1") d.cbAddress.ItemIndex = static_cast<int>(i);
    return ModalResult::OK;
  });
  f.m.execute("aRemote");
  f.ui.verifyDone();
  EXPECT_EQ(f.m.remote().Problem, "");
  // Once the page opens, it reports its address, built from the chosen address and the configured
  // port.
  EXPECT_EQ(f.m.remote().Page, "http://127.0.0.1:48080");
  const RemoteSettings now = readRemoteSettings(f.settingsFile());
  EXPECT_TRUE(now.Enabled);
  EXPECT_EQ(now.Address, "127.0.0.1");
  EXPECT_EQ(now.Pin, stored.Pin);
  // Saving the remote settings must not drop the other sections of the file.
  EXPECT_NE(readFile(f.settingsFile()).find("[Config]"), std::string::npos)
      << "the other settings stay";

  // Turned off in the dialog: the page closes; the PC stays in the roster.
  f.ui.expectModal([](TForm& form) {
    dynamic_cast<TfrmRemote&>(form).setEnabled(false);
    return ModalResult::OK;
  });
  f.m.execute("aRemote");
  EXPECT_FALSE(f.m.remote().Service.pageServing());
  EXPECT_EQ(f.m.remote().Page, "");
  EXPECT_TRUE(f.m.remote().Service.active()) << "the roster goes on";
  EXPECT_FALSE(readRemoteSettings(f.settingsFile()).Enabled);
  // Runs any work left queued for the UI before the form closes.
  f.ui.runPending();
  f.m.FormClose();
}

}  // namespace
}  // namespace vantrel::test
