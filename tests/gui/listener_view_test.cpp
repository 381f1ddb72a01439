// The main window follows what a datagram's commands did, and closes on Kill.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "gui/MainWindow.h"
#include "gui/QtUi.h"
#include "net/Datagram.h"
#include "support/FakePlatform.h"
#include "support/TempDir.h"

namespace vantrel::test {
namespace {

TEST(ListenerView, TheWindowShowsTheAircraftAndClosesOnKill) {
  TempDir home, program;
  FakePlatform platform;
  platform.appDataFolder = home.str();
  platform.exePath = (program.path() / "vantrel").string();
  gui::QtUi ui;
  TSystemCritical keepAwake{platform};
  TfrmMain model(platform, ui, keepAwake, {});
  gui::MainWindow window(model, ui);
  ui.setMainWindow(&window);
  ui.setQuiet(true);
  window.show();
  for (int i = 0; i < 20 && !model.listener().active(); ++i) QApplication::processEvents();
  ASSERT_TRUE(model.listener().active()) << "the first show starts the listener";

  model.HandleDatagram(parseDatagram("PNL:C172"));
  EXPECT_EQ(window.windowTitle(), " (C172) - Vantrel");

  window.showMinimized();
  model.HandleDatagram(parseDatagram("PNL:Kill"));
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(window.isMinimized()) << "set to the normal state first";
  EXPECT_FALSE(model.listener().active()) << "the close steps ran";
  EXPECT_TRUE(home.exists("Quorvane/Dexalune/vantrel.ini")) << "LastPanelUsed was written";
}

TEST(ListenerView, PromptsOpenForAKillAreClosedAsTheirCancelWould) {
  // A message box inside a dialog, both waiting for a click that nobody gives.
  gui::QtUi ui;
  ModalResult inner = ModalResult::None;
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(50, [&] { ui.closePrompts(); });
    inner = ui.messageBox(MsgType::Confirmation, "Replace?", MsgButtons::YesNo, ModalResult::Yes);
  });
  const ModalResult outer =
      ui.messageBox(MsgType::Information, "Outer", MsgButtons::OK, ModalResult::None);
  EXPECT_EQ(inner, ModalResult::No) << "closed, not answered Yes";
  EXPECT_EQ(outer, ModalResult::OK);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace vantrel::test
