#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <filesystem>

#include "gui/RemoteView.h"
#include "support/TempDir.h"

namespace vantrel::test {
namespace {

TEST(RemoteView, TurningThePageOnMakesAPinAndAWrongFieldKeepsTheDialogOpen) {
  TfrmRemote m;
  RemoteSettings stored;
  m.Fill(stored, {"10.0.0.2", "192.168.1.5"}, "", "");
  gui::RemoteView view(m);
  view.show();
  auto* enabled = view.findChild<QCheckBox*>("cbEnabled");
  auto* pin = view.findChild<QLineEdit*>("edPin");
  auto* address = view.findChild<QComboBox*>("cbAddress");
  EXPECT_FALSE(enabled->isChecked()) << "off by default";
  EXPECT_FALSE(pin->isEnabled());
  EXPECT_EQ(view.findChild<QLineEdit*>("edPort")->text(), "48080");
  ASSERT_EQ(address->count(), 4);
  EXPECT_EQ(address->itemText(0), "Auto");
  EXPECT_EQ(address->itemText(3), "127.0.0.1");

  enabled->click();
  EXPECT_TRUE(pin->isEnabled());
  EXPECT_TRUE(isPin(pin->text().toStdString())) << "a PIN is made when the page is turned on";
  address->setCurrentIndex(3);

  view.findChild<QLineEdit*>("edPort")->setText("70000");
  view.findChild<QPushButton*>("btnOK")->click();
  EXPECT_TRUE(view.isVisible()) << "a wrong port keeps the dialog open";
  EXPECT_EQ(view.findChild<QLabel*>("lStatus")->text(), kRemotePortMessage);

  view.findChild<QLineEdit*>("edPort")->setText("48090");
  pin->setText("12345");
  view.findChild<QPushButton*>("btnOK")->click();
  EXPECT_EQ(view.findChild<QLabel*>("lStatus")->text(), kRemotePinMessage);
  pin->setText("654321");
  view.findChild<QPushButton*>("btnOK")->click();
  EXPECT_FALSE(view.isVisible());

  RemoteSettings chosen;
  m.Apply(chosen);
  EXPECT_TRUE(chosen.Enabled);
  EXPECT_EQ(chosen.Port, "48090");
  EXPECT_EQ(chosen.Address, "127.0.0.1");
  EXPECT_EQ(chosen.Pin, "654321");
}

TEST(RemoteView, SaysWhyThePageIsNotServed) {
  TfrmRemote m;
  RemoteSettings stored;
  stored.Enabled = true;
  stored.Pin = "123456";
  stored.Address = "10.9.9.9";  // no longer this computer's: kept as a choice
  m.Fill(stored, {"10.0.0.2"}, "", "the port 48080 on 10.9.9.9 cannot be opened");
  gui::RemoteView view(m);
  view.show();
  EXPECT_EQ(view.findChild<QComboBox*>("cbAddress")->currentText(), "10.9.9.9");
  auto* status = view.findChild<QLabel*>("lStatus");
  EXPECT_TRUE(status->isVisible());
  EXPECT_NE(status->text().indexOf("cannot be opened"), -1);
  EXPECT_EQ(view.findChild<QLineEdit*>("edPin")->text(), "123456");
}

// What a barcode reader of its own makes of a picture (Debian's zbarimg).
std::string readCode(const std::string& png) {
  std::string out;
  if (FILE* p = popen(("/usr/bin/zbarimg --raw -q '" + png + "'").c_str(), "r")) {
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(RemoteView, ShowsThePageAsACodeAPhoneReadsOnlyWhileItIsServed) {
  if (!std::filesystem::exists("/usr/bin/zbarimg"))
    GTEST_SKIP() << "zbarimg (zbar-tools) reads the code; scripts/setup.sh installs it";
  TempDir dir;
  struct Case {
    const char* page;
    bool shown;
  };
  const Case cases[] = {
      {"http://10.0.0.2:48080", true},
      {"http://192.168.178.200:65535", true},
      {"", false},
  };
  for (const Case& c : cases) {
    TfrmRemote m;
    RemoteSettings stored;
    stored.Enabled = true;
    stored.Pin = "123456";
    m.Fill(stored, {"10.0.0.2"}, c.page, "");
    gui::RemoteView view(m);
    view.show();
    auto* code = view.findChild<QLabel*>("imgPageCode");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->isVisible(), c.shown) << c.page;
    if (!c.shown) continue;
    const std::string png = dir.file("code.png");
    ASSERT_TRUE(code->pixmap().save(QString::fromStdString(png)));
    EXPECT_EQ(readCode(png), c.page);
  }
}

}  // namespace
}  // namespace vantrel::test
