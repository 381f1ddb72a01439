/*
 * Checks the Panel Setup dialog TfrmPanel and the code that moves its settings to and from two
 * files in Panel_<name>. LoadPanelSetup fills the dialog, WritePanelFiles writes <name>.ini under
 * [Config] and Scrimlay.ini under [Settings] and [Position], and the Edit Panel command runs both
 * through the main form. SetupFixture gives each test a fresh data folder, a ScriptedUi reporting
 * two monitors and one shared ColorChooser. Tests drive controls and handlers in the order a user
 * would, compare exact file bytes, check that one write per file equals key-by-key IniFile writes,
 * and that refused input leaves every file unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "platform/Error.h"
#include "platform/Text.h"
#include "store/ColorText.h"
#include "store/IniFile.h"
#include "store/PanelFolder.h"
#include "store/PanelSetup.h"
#include "store/TfrmPanel.h"
#include "support/MainFixture.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

namespace vantrel::test {
namespace {

// Two monitors: the main one, and one to its left with negative coordinates.
const std::vector<MonitorInfo> kTwoMonitors = {
    {0, 0, 1920, 1080, "DP-1", "Acme", "View 24", "SN 001"},
    {-1280, 0, 1280, 1024, "HDMI-A-1", "", "", ""}};

struct SetupFixture {
  TempDir home;  // the data folder
  ScriptedUi ui;
  // One ColorChooser behind both colour buttons; a confirmed choice stays in it, so the next
  // chooser opens on that colour.
  ColorChooser chooser;
  SetupFixture() { ui.monitorList = kTwoMonitors; }
  std::string iniPath() const { return home.str(); }
  // Creates Panel_<name> on every call, so helpers can read or write there without preparing it;
  // an existing folder is left as it is.
  std::filesystem::path folder(const std::string& name) const {
    const auto p = home.path() / ("Panel_" + name);
    std::filesystem::create_directories(p);
    return p;
  }
  // Gives the monitor box one entry per monitor the ui reports, "1" and "2" here.
  std::unique_ptr<TfrmPanel> dialog() {
    auto d = std::make_unique<TfrmPanel>(ui, chooser);
    d->fillMonitorList(static_cast<int>(ui.monitorList.size()));
    return d;
  }
  // A dialog filled from the panel's files and shown.
  std::unique_ptr<TfrmPanel> opened(const std::string& name) {
    auto d = dialog();
    // Loading comes before FormShow because FormShow decides from the loaded name whether the name
    // box opens, and settles visibility and rectangle for the loaded mode.
    LoadPanelSetup(*d, iniPath(), name);
    d->FormShow();
    return d;
  }
  void save(TfrmPanel& d, const std::string& name) { WritePanelFiles(d, iniPath(), name, ui); }
  std::string panelFile(const std::string& name) const {
    return readFile(folder(name) / (name + ".ini"));
  }
  std::string bgFile(const std::string& name) const {
    return readFile(folder(name) / "Scrimlay.ini");
  }
};

struct Shown {
  bool monitorList, size, topLeft;
};
// Also checks that paired controls move together (label with monitor box, width with height and
// the "by" label, top with left), then reports one flag per group.
Shown shown(const TfrmPanel& d) {
  EXPECT_EQ(d.lMonitor.Visible, d.cbMonitor.Visible);
  EXPECT_EQ(d.edWidth.Visible, d.edHeight.Visible);
  EXPECT_EQ(d.edWidth.Visible, d.lBy.Visible);
  EXPECT_EQ(d.edTop.Visible, d.edLeft.Visible);
  return {d.cbMonitor.Visible, d.edWidth.Visible, d.edTop.Visible};
}
// Built from the edit boxes as typed, e.g. "1280x1024 at -1280,0"; nothing is parsed.
std::string rect(const TfrmPanel& d) {
  return d.edWidth.Text + "x" + d.edHeight.Text + " at " + d.edLeft.Text + "," + d.edTop.Text;
}

// Defaults before FormShow or any load: Color type, full-desktop mode, only bezels checked, frame
// black, frame width 1, grid spacing 40.
TEST(PanelSetupDialog, StartsAsTheFormIsDesigned) {
  SetupFixture f;
  TfrmPanel d(f.ui, f.chooser);
  EXPECT_EQ(d.Caption, "Panel Setup");
  EXPECT_EQ(d.ClientWidth, 450);
  EXPECT_EQ(d.ClientHeight, 424);
  EXPECT_EQ(d.type(), TfrmPanel::btColor);
  EXPECT_EQ(d.sizeType(), TfrmPanel::stFullDesktop);
  EXPECT_TRUE(d.cbBezels.Checked);
  EXPECT_FALSE(d.cbLighting.Checked || d.cbShowFrame.Checked || d.cbShowGrid.Checked ||
               d.cbImageSize.Checked);
  EXPECT_TRUE(d.gbColor.Visible);
  EXPECT_FALSE(d.gbImage.Visible);
  EXPECT_EQ(d.pColorFrame.Color, 0u);
  EXPECT_EQ(d.edPixels.Value, 1);
  EXPECT_EQ(d.edGrid.Value, 40);
  EXPECT_EQ(d.edPixels.MinValue, 1);
  EXPECT_EQ(d.edGrid.MaxValue, 50);
  EXPECT_EQ(d.cbMonitor.Items, std::vector<std::string>{"1"});
  EXPECT_EQ(rect(d), "800x600 at 0,0");
  EXPECT_EQ(d.rgSizeType.Items.size(), 4u);
  EXPECT_EQ(d.rgType.Columns, 2);

  d.fillMonitorList(3);
  EXPECT_EQ(d.cbMonitor.Items, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(d.cbMonitor.ItemIndex, 0);
}

// What the user sees for each type, mode and "Use original Image Size", and the rectangle
// the mode fills in (the desktop box is 3200x1080; its corner is written as 0,0).
struct ViewCase {
  // 0 is Color, 1 is Image.
  int type;
  // 0 full desktop, 1 one monitor, 2 custom, 3 no background; the same number is saved as
  // SizeType.
  int mode;
  bool imageSize;
  Shown expect;
  const char* rect;
};

// The desktop box is the union of both monitors: -1280 to 1920 is 3200 wide and 0 to 1080 high,
// shown with its corner at 0,0, while one-monitor mode takes the first monitor's 1920x1080. With
// Image and the image size checked, width and height stay hidden in every mode.
TEST(PanelSetupDialog, TypeModeAndImageSizeDecideWhatIsShown) {
  const ViewCase cases[] = {
      {0, 0, false, {false, false, false}, "3200x1080 at 0,0"},
      {0, 1, false, {true, false, false}, "1920x1080 at 0,0"},
      // Custom keeps what the dialog showed when it opened.
      {0, 2, false, {false, true, true}, "3200x1080 at 0,0"},
      {0, 3, false, {false, false, false}, "3200x1080 at 0,0"},
      {1, 0, true, {false, false, false}, "3200x1080 at 0,0"},
      {1, 1, true, {true, false, false}, "1920x1080 at 0,0"},
      {1, 2, true, {false, false, true}, "3200x1080 at 0,0"},
      {1, 0, false, {false, true, false}, "3200x1080 at 0,0"},
      {1, 1, false, {true, true, false}, "1920x1080 at 0,0"},
      {1, 2, false, {false, true, true}, "3200x1080 at 0,0"},
      // The image-size check runs after every mode, No Background included.
      {1, 3, false, {false, true, false}, "3200x1080 at 0,0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " mode " + std::to_string(c.mode) +
                 " imageSize " + std::to_string(c.imageSize));
    SetupFixture f;
    auto d = f.dialog();
    d->FormShow();
    // Type first, then image size, then mode; the expected flags show the image-size rule still
    // holds after the mode is chosen.
    d->selectType(c.type);
    d->setImageSize(c.imageSize);
    d->selectSizeType(c.mode);
    const Shown s = shown(*d);
    EXPECT_EQ(s.monitorList, c.expect.monitorList);
    EXPECT_EQ(s.size, c.expect.size);
    EXPECT_EQ(s.topLeft, c.expect.topLeft);
    EXPECT_EQ(rect(*d), c.rect);
    // Opening the dialog again settles the same state.
    d->FormShow();
    EXPECT_EQ(shown(*d).size, c.expect.size);
    EXPECT_EQ(rect(*d), c.rect);
  }
}

// Choosing Image checks the image-size box and hides a custom size; Color hides the picture group,
// clears the picture text and shows the size again.
TEST(PanelSetupDialog, TypeClicksSwapTheGroupsAndCheckImageSize) {
  SetupFixture f;
  auto d = f.dialog();
  d->selectSizeType(TfrmPanel::stCustom);
  d->edBGImage.Text = "/pics/sky.png";

  d->selectType(TfrmPanel::btImage);
  EXPECT_FALSE(d->gbColor.Visible);
  EXPECT_TRUE(d->gbImage.Visible);
  EXPECT_TRUE(d->cbImageSize.Checked);
  EXPECT_FALSE(shown(*d).size) << "custom size hidden right after choosing Image";
  EXPECT_EQ(d->edBGImage.Text, "/pics/sky.png");

  d->setImageSize(false);
  EXPECT_TRUE(shown(*d).size);

  d->selectType(TfrmPanel::btColor);
  EXPECT_TRUE(d->gbColor.Visible);
  EXPECT_FALSE(d->gbImage.Visible);
  EXPECT_EQ(d->edBGImage.Text, "") << "Color forgets the picture";
  EXPECT_TRUE(shown(*d).size);
}

// One-monitor mode copies the chosen monitor's rectangle, negative left included; the close-up
// handler reads the ui's monitor list as it stands at that moment.
TEST(PanelSetupDialog, MonitorChoiceTakesThatMonitorsRectangle) {
  SetupFixture f;
  auto d = f.dialog();
  d->selectSizeType(TfrmPanel::stOneMonitor);
  EXPECT_EQ(rect(*d), "1920x1080 at 0,0");
  d->cbMonitor.ItemIndex = 1;
  d->cbMonitorCloseUp();
  EXPECT_EQ(rect(*d), "1280x1024 at -1280,0");

  // A monitor that went away since the list was filled changes nothing.
  f.ui.monitorList.resize(1);
  // Index 1 is now past the one remaining monitor, so the rectangle stays.
  d->cbMonitorCloseUp();
  EXPECT_EQ(rect(*d), "1280x1024 at -1280,0");
}

// The name box opens and takes focus only when its text is exactly "[New Panel]"; other casing, a
// real name and an empty name leave it closed with no active control.
TEST(PanelSetupDialog, NameBoxIsOpenOnlyForANewPanel) {
  SetupFixture f;
  for (const auto& [name, open] : {std::pair{"[New Panel]", true}, std::pair{"A", false},
                                   std::pair{"[new panel]", false}, std::pair{"", false}}) {
    auto d = f.dialog();
    d->edPanelName.Text = name;
    d->FormShow();
    EXPECT_EQ(d->edPanelName.Enabled, open) << name;
    EXPECT_EQ(d->ActiveControl, open ? "edPanelName" : "") << name;
  }
}

// ScriptedUi answers each chooser with the queued colour, nullopt standing for cancel; the two
// buttons differ in what cancel does.
TEST(PanelSetupDialog, ColourChoosersShareOneDialogAndCancelDiffers) {
  SetupFixture f;
  auto d = f.dialog();
  d->sBGColor.Color = 0x00123456;
  d->pColorFrame.Color = 0x000000FF;

  f.ui.expectColor(std::nullopt);
  d->btnColorClick();
  EXPECT_EQ(d->sBGColor.Color, 0x00123456u) << "cancel keeps the background colour";

  f.ui.expectColor(std::nullopt);
  d->pColorFrameClick();
  EXPECT_EQ(d->pColorFrame.Color, 0u) << "cancel turns the frame black";

  // A confirmed colour goes to the swatch and stays in the shared chooser.
  f.ui.expectColor(0x00FF0000);
  d->btnColorClick();
  EXPECT_EQ(d->sBGColor.Color, 0x00FF0000u);
  EXPECT_EQ(f.chooser.Color, 0x00FF0000u) << "the chooser opens on its last choice next time";

  f.ui.expectColor(0x0000FF00);
  d->pColorFrameClick();
  EXPECT_EQ(d->pColorFrame.Color, 0x0000FF00u);
  EXPECT_EQ(d->sBGColor.Color, 0x00FF0000u);
}

// The picture button opens in PictureInitialDir with five image filters and puts the chosen path,
// case kept, into the text; cancel keeps the earlier path.
TEST(PanelSetupDialog, PictureChooserOffersFiveTypesFromItsFolder) {
  SetupFixture f;
  auto d = f.dialog();
  d->PictureInitialDir = "/data/folder";
  f.ui.expectOpenFile("/pics/sky.JPG");
  d->btnImageClick();
  EXPECT_EQ(d->edBGImage.Text, "/pics/sky.JPG");
  f.ui.expectOpenFile(std::nullopt);
  d->btnImageClick();
  EXPECT_EQ(d->edBGImage.Text, "/pics/sky.JPG");

  ASSERT_EQ(f.ui.fileDialogs.size(), 2u);
  const auto& o = f.ui.fileDialogs[0];
  EXPECT_EQ(o.title, "Select Background Image");
  EXPECT_EQ(o.initialDir, "/data/folder");
  EXPECT_EQ(o.filter,
            "Bitmap Image File (*.bmp)|*.bmp|JPEG Image File (*.jpg)|*.jpg|"
            "GIF Image File (*.gif)|*.gif|PNG Image File (*.png)|*.png|"
            "TIFF Image File (*.tif)|*.tif");
}

// The bytes of both files for each mode, with every other control away from its default.
struct ModeCase {
  // The size mode; the other fields are the values expected in the files, kept as text so "-1280"
  // and "-20" compare verbatim.
  int mode;
  const char* showBackground;
  const char* panelMonitor;
  const char* width;
  const char* height;
  const char* top;
  const char* left;
  const char* monitor;
};

// Key order: name, picture, colour, flags, screen sizes with height before width, then positions
// and identities, their count and the fallback monitor; PanelBGColor=16744448 is 0x00FF8000 in
// decimal.
std::string expectedPanelFile(const ModeCase& c) {
  return std::string("[Config]\r\n") +
         "PanelName=A\r\n"
         "PanelBGImage=\r\n"
         "PanelBGColor=16744448\r\n"
         "ShowBackground=" +
         c.showBackground +
         "\r\n"
         "PanelMonitor=" +
         c.panelMonitor +
         "\r\n"
         "No_of_Screens=2\r\n"
         "Screen_0_Height=1080\r\n"
         "Screen_0_Width=1920\r\n"
         "Screen_1_Height=1024\r\n"
         "Screen_1_Width=1280\r\n"
         "ShowBezels=0\r\n"
         "EnableLighting=1\r\n"
         "Screen_0_Left=0\r\n"
         "Screen_0_Top=0\r\n"
         "Screen_0_Name=DP-1\r\n"
         "Screen_0_Manufacturer=Acme\r\n"
         "Screen_0_Model=View 24\r\n"
         "Screen_0_Serial=SN 001\r\n"
         "Screen_1_Left=-1280\r\n"
         "Screen_1_Top=0\r\n"
         "Screen_1_Name=HDMI-A-1\r\n"
         "Screen_1_Manufacturer=\r\n"
         "Screen_1_Model=\r\n"
         "Screen_1_Serial=\r\n"
         "Screen_Identities=2\r\n"
         "FallbackMonitor=0\r\n";
}

// The same background colour appears here as $00FF8000 text and the frame colour 0x000000FF as
// clRed; [Position] follows [Settings].
std::string expectedBackgroundFile(const ModeCase& c) {
  return std::string("[Settings]\r\n") +
         "Type=0\r\n"
         "ImageFileName=\r\n"
         "Color=$00FF8000\r\n"
         "FrameColor=clRed\r\n"
         "Width=" +
         c.width +
         "\r\n"
         "Height=" +
         c.height +
         "\r\n"
         "UseImageSize=0\r\n"
         "ShowFrame=1\r\n"
         "FrameWidth=3\r\n"
         "ShowGrid=1\r\n"
         "GridSpacing=25\r\n"
         "SizeType=" +
         std::to_string(c.mode) +
         "\r\n"
         "Monitor=" +
         c.monitor +
         "\r\n"
         "[Position]\r\n"
         "Top=" +
         c.top +
         "\r\n"
         "Left=" +
         c.left + "\r\n";
}

TEST(WritePanelFiles, WritesBothFilesInKeyOrderForEachModeAndReadsThemBack) {
  // Full desktop and no background write the 3200x1080 desktop box, one monitor the second
  // monitor's 1280x1024 at -1280,0, custom the values typed below.
  const ModeCase cases[] = {
      {0, "1", "0", "3200", "1080", "0", "0", "0"},
      {1, "1", "1", "1280", "1024", "0", "-1280", "1"},
      {2, "1", "0", "1000", "700", "-20", "30", "0"},
      {3, "0", "0", "3200", "1080", "0", "0", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    SetupFixture f;
    f.folder("A");
    auto d = f.dialog();
    d->edPanelName.Text = "A";
    d->FormShow();
    d->cbBezels.Checked = false;
    d->cbLighting.Checked = true;
    d->sBGColor.Color = 0x00FF8000;
    d->pColorFrame.Color = 0x000000FF;
    d->cbShowFrame.Checked = true;
    d->edPixels.Value = 3;
    d->cbShowGrid.Checked = true;
    d->edGrid.Value = 25;
    d->selectSizeType(c.mode);
    if (c.mode == TfrmPanel::stOneMonitor) {
      d->cbMonitor.ItemIndex = 1;
      d->cbMonitorCloseUp();
    }
    if (c.mode == TfrmPanel::stCustom) {
      d->edWidth.Text = "1000";
      d->edHeight.Text = "700";
      d->edTop.Text = "-20";
      d->edLeft.Text = "30";
    }
    f.save(*d, "A");
    EXPECT_EQ(f.panelFile("A"), expectedPanelFile(c));
    EXPECT_EQ(f.bgFile("A"), expectedBackgroundFile(c));

    auto again = f.opened("A");
    EXPECT_EQ(again->sizeType(), c.mode);
    // Only one-monitor mode stores a monitor other than the first.
    EXPECT_EQ(again->cbMonitor.ItemIndex, c.mode == 1 ? 1 : 0);
    EXPECT_EQ(rect(*again), rect(*d));
    EXPECT_EQ(again->edPanelName.Text, "A");
    EXPECT_FALSE(again->edPanelName.Enabled);
    EXPECT_FALSE(again->cbBezels.Checked);
    EXPECT_TRUE(again->cbLighting.Checked && again->cbShowFrame.Checked &&
                again->cbShowGrid.Checked);
    EXPECT_EQ(again->sBGColor.Color, 0x00FF8000u);
    EXPECT_EQ(again->pColorFrame.Color, 0x000000FFu);
    EXPECT_EQ(again->edPixels.Value, 3);
    EXPECT_EQ(again->edGrid.Value, 25);
    // The image-size box stays disabled while the type is Color.
    EXPECT_FALSE(again->cbImageSize.Enabled) << "a Color panel";
  }
}

// The keys of OK as they were written before: one key a write, panel file first.
void writeKeyByKey(const TfrmPanel& d, const std::string& iniPath, const std::string& name,
                   const std::vector<MonitorInfo>& monitors) {
  const int mode = d.sizeType();
  // FlagStyle::OneZero writes flags as 1 and 0, as the expected bytes show.
  IniFile panel(panelFilePath(iniPath, name), FlagStyle::OneZero);
  panel.writeString("Config", "PanelName", d.edPanelName.Text);
  panel.writeString("Config", "PanelBGImage", "");
  panel.writeInteger("Config", "PanelBGColor", static_cast<std::int32_t>(d.sBGColor.Color));
  panel.writeBool("Config", "ShowBackground", mode != TfrmPanel::stNoBackground);
  // The monitor index counts only in one-monitor mode; every other mode writes "0".
  panel.writeString("Config", "PanelMonitor",
                    mode == TfrmPanel::stOneMonitor ? std::to_string(d.cbMonitor.ItemIndex) : "0");
  panel.writeInteger("Config", "No_of_Screens", static_cast<std::int32_t>(monitors.size()));
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const std::string key = "Screen_" + std::to_string(i);
    panel.writeInteger("Config", key + "_Height", monitors[i].height);
    panel.writeInteger("Config", key + "_Width", monitors[i].width);
  }
  panel.writeBool("Config", "ShowBezels", d.cbBezels.Checked);
  panel.writeBool("Config", "EnableLighting", d.cbLighting.Checked);
  // Positions and identities come after the two flags, in a second pass over the monitors.
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const std::string key = "Screen_" + std::to_string(i);
    panel.writeInteger("Config", key + "_Left", monitors[i].left);
    panel.writeInteger("Config", key + "_Top", monitors[i].top);
    panel.writeString("Config", key + "_Name", monitors[i].name);
    panel.writeString("Config", key + "_Manufacturer", monitors[i].manufacturer);
    panel.writeString("Config", key + "_Model", monitors[i].model);
    panel.writeString("Config", key + "_Serial", monitors[i].serialNumber);
  }
  panel.writeInteger("Config", "Screen_Identities", static_cast<std::int32_t>(monitors.size()));
  panel.writeInteger("Config", "FallbackMonitor", d.fallbackMonitor());
  IniFile bg(backgroundFilePath(iniPath, name), FlagStyle::OneZero);
  bg.writeInteger("Settings", "Type", d.type());
  bg.writeString("Settings", "ImageFileName", "");
  bg.writeString("Settings", "Color", colorToText(d.sBGColor.Color));
  bg.writeString("Settings", "FrameColor", colorToText(d.pColorFrame.Color));
  // Width and Height go out as the edit text, while Top and Left pass through strToInt.
  bg.writeString("Settings", "Width", d.edWidth.Text);
  bg.writeString("Settings", "Height", d.edHeight.Text);
  bg.writeBool("Settings", "UseImageSize", d.cbImageSize.Checked);
  bg.writeBool("Settings", "ShowFrame", d.cbShowFrame.Checked);
  bg.writeInteger("Settings", "FrameWidth", d.edPixels.Value);
  bg.writeBool("Settings", "ShowGrid", d.cbShowGrid.Checked);
  bg.writeInteger("Settings", "GridSpacing", d.edGrid.Value);
  bg.writeInteger("Settings", "SizeType", mode);
  bg.writeInteger("Settings", "Monitor", d.cbMonitor.ItemIndex);
  bg.writeInteger("Position", "Top", strToInt(d.edTop.Text));
  bg.writeInteger("Position", "Left", strToInt(d.edLeft.Text));
}

// For starting files that are absent, partial, lowercase with LF endings, with a byte-order mark,
// CR-only endings and a repeated section, or with comments and blank lines, one write per file
// must give the same bytes as key-by-key writes, in every mode.
TEST(WritePanelFiles, OneWriteForEachFileGivesTheBytesOfKeyByKeyWrites) {
  struct Files {
    std::optional<std::string> panel, background;
  };
  const Files cases[] = {
      {std::nullopt, std::nullopt},
      {"[Config]\r\nPanelName=A\r\nNo_of_Screens=4\r\nScreen_3_Width=800\r\n",
       "[Position]\r\nLeft=5\r\n[Settings]\r\nType=1\r\nImageFileName=x.png\r\n"},
      {"[config]\nshowbezels=1\n\n[Extra]\nK=v\n",
       "\xEF\xBB\xBF[Settings]\rWidth=caf\xE9\r[Settings]\rHeight=1"},
      {"; kept\r\n[Other]\r\nA=1", "[Settings]\r\n\r\n\r\n[Position]\r\nTop=9\r\n\r\n"},
  };
  for (const Files& c : cases)
    for (const int mode : {0, 1, 2, 3}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " " +
                   ::testing::PrintToString(c.panel.value_or("(none)")));
      // Two fixtures with identical starting files, one for each writer.
      SetupFixture one, all;
      for (SetupFixture* f : {&one, &all}) {
        f->folder("A");
        if (c.panel) writeFile(f->folder("A") / "A.ini", *c.panel);
        if (c.background) writeFile(f->folder("A") / "Scrimlay.ini", *c.background);
      }
      auto d = all.dialog();
      d->edPanelName.Text = "A";
      d->FormShow();
      d->cbLighting.Checked = true;
      d->sBGColor.Color = 0x00FF8000;
      d->edGrid.Value = 25;
      d->selectSizeType(mode);
      if (mode == TfrmPanel::stOneMonitor) {
        d->cbMonitor.ItemIndex = 1;
        d->cbMonitorCloseUp();
      }
      if (mode == TfrmPanel::stCustom) {
        d->edTop.Text = "-20";
        d->edLeft.Text = "30";
      }
      // The reference writer takes kTwoMonitors directly, the same list the dialog's ui reports.
      writeKeyByKey(*d, one.iniPath(), "A", kTwoMonitors);
      all.save(*d, "A");
      EXPECT_EQ(all.panelFile("A"), one.panelFile("A"));
      EXPECT_EQ(all.bgFile("A"), one.bgFile("A"));
    }
}

// Image with the image size unchecked shows the size fields even in desktop mode; the typed text
// is saved unchanged, yet reopening in desktop mode refills the desktop box.
TEST(WritePanelFiles, TypedSizeInDesktopModeIsWrittenButReopeningTakesTheDesktop) {
  SetupFixture f;
  f.folder("A");
  auto d = f.dialog();
  d->selectType(TfrmPanel::btImage);
  d->setImageSize(false);
  ASSERT_TRUE(shown(*d).size);
  d->edWidth.Text = "500";
  d->edHeight.Text = " 4x0";  // unchecked: the text goes to the file as typed
  f.save(*d, "A");
  const std::string bg = f.bgFile("A");
  EXPECT_NE(bg.find("\r\nWidth=500\r\nHeight= 4x0\r\n"), std::string::npos) << bg;
  EXPECT_EQ(rect(*f.opened("A")), "3200x1080 at 0,0");
}

// A save rewrites the keys it writes in place and keeps the rest: the leading comment, screens 2
// and 3 past the new count of 2, and an unknown key.
TEST(WritePanelFiles, KeysASaveDoesNotWriteKeepTheirValues) {
  SetupFixture f;
  const auto folder = f.folder("A");
  writeFile(folder / "A.ini",
            "; hand-made\r\n[Config]\r\nPanelName=A\r\nNo_of_Screens=4\r\n"
            "Screen_0_Height=1\r\nScreen_0_Width=2\r\nScreen_1_Height=3\r\nScreen_1_Width=4\r\n"
            "Screen_2_Height=768\r\nScreen_2_Width=1024\r\nScreen_3_Height=600\r\n"
            "Screen_3_Width=800\r\nOwnKey=kept\r\n");
  auto d = f.opened("A");
  f.save(*d, "A");
  const std::string ini = f.panelFile("A");
  for (const char* line : {"; hand-made\r\n[Config]\r\nPanelName=A\r\n", "No_of_Screens=2\r\n",
                           "Screen_0_Height=1080\r\nScreen_0_Width=1920\r\nScreen_1_Height="
                           "1024\r\nScreen_1_Width=1280\r\n",
                           "Screen_2_Height=768\r\nScreen_2_Width=1024\r\nScreen_3_Height="
                           "600\r\nScreen_3_Width=800\r\n",
                           "OwnKey=kept\r\n"})
    EXPECT_NE(ini.find(line), std::string::npos) << line << "\nin:\n" << ini;
}

// The picture is copied into the panel folder as ScrimlayImage plus the original extension, and
// both files then name the copy.
TEST(WritePanelFiles, PictureIsCopiedOnceAndLeftOrDroppedAsTheImageTextSays) {
  SetupFixture f;
  TempDir pics;
  const std::string sky = pics.write("sky.JPG", "sky picture");
  const auto folder = f.folder("A");
  const auto copy = folder / "ScrimlayImage.JPG";
  auto imageNames = [&] {
    const std::string ini = f.panelFile("A"), bg = f.bgFile("A");
    const auto value = [](const std::string& text, const std::string& key) {
      const auto at = text.find("\r\n" + key + "=");
      if (at == std::string::npos) return std::string("<missing>");
      // Skips CRLF, the key and '=': for PanelBGImage, 12 letters plus 3 puts the value 15
      // characters after the match.
      const auto start = at + key.size() + 3;
      return text.substr(start, text.find("\r\n", start) - start);
    };
    const std::string a = value(ini, "PanelBGImage"), b = value(bg, "ImageFileName");
    EXPECT_EQ(a, b) << "both files name the same picture";
    return a;
  };

  // A chosen picture is copied under the panel's own name, extension case kept.
  auto d = f.dialog();
  d->selectType(TfrmPanel::btImage);
  d->edBGImage.Text = sky;
  f.save(*d, "A");
  EXPECT_EQ(imageNames(), "ScrimlayImage.JPG");
  EXPECT_EQ(readFile(copy), "sky picture");

  // Confirming again copies nothing: the dialog holds the copy's name.
  writeFile(sky, "changed original");
  d = f.opened("A");
  EXPECT_EQ(d->edBGImage.Text, "ScrimlayImage.JPG");
  f.save(*d, "A");
  EXPECT_EQ(imageNames(), "ScrimlayImage.JPG");
  EXPECT_EQ(readFile(copy), "sky picture");

  // The copy chosen by its full path stays whole, under its plain name.
  d->edBGImage.Text = copy.string();
  f.save(*d, "A");
  EXPECT_EQ(imageNames(), "ScrimlayImage.JPG");
  EXPECT_EQ(readFile(copy), "sky picture");

  // A picture that is not there (a typo, or a bare name) is refused before anything is
  // written: the stored copy and both names stay.
  for (const std::string& typo : {(pics.path() / "gone.JPG").string(), std::string("sky.JPG")}) {
    const std::string ini = f.panelFile("A"), bg = f.bgFile("A");
    d->edBGImage.Text = typo;
    try {
      f.save(*d, "A");
      ADD_FAILURE() << "a missing picture was saved: " << typo;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), pictureNotFoundMessage(typo));
    }
    EXPECT_EQ(f.panelFile("A"), ini);
    EXPECT_EQ(f.bgFile("A"), bg);
    EXPECT_EQ(readFile(copy), "sky picture");
  }

  // Switching to Color empties the name; the old copy stays.
  d->selectType(TfrmPanel::btColor);
  f.save(*d, "A");
  EXPECT_EQ(imageNames(), "");
  EXPECT_TRUE(std::filesystem::exists(copy));
}

// A picture taken from another panel's folder is copied into this panel's folder as
// ScrimlayImage.png, so this panel holds its own copy.
TEST(WritePanelFiles, AnotherPanelsCopyIsCopiedSoThePanelOwnsItsPicture) {
  SetupFixture f;
  f.folder("A");
  const auto other = f.folder("B") / "ScrimlayImage.png";
  writeFile(other, "B's picture");
  auto d = f.dialog();
  d->selectType(TfrmPanel::btImage);
  d->edBGImage.Text = other.string();
  f.save(*d, "A");
  EXPECT_EQ(readFile(f.folder("A") / "ScrimlayImage.png"), "B's picture");
  EXPECT_NE(f.panelFile("A").find("\r\nPanelBGImage=ScrimlayImage.png\r\n"), std::string::npos);
}

// Stored values past a control's limits are shown clamped (frame width 80 becomes 50, grid spacing
// -5 becomes 1), and saving writes the clamped values.
TEST(LoadPanelSetup, OutOfRangeValuesAreShownWithinTheControlsLimits) {
  SetupFixture f;
  const auto folder = f.folder("A");
  writeFile(folder / "Scrimlay.ini",
            "[Settings]\r\nType=1\r\nFrameWidth=80\r\nGridSpacing=-5\r\nSizeType=1\r\n"
            "Monitor=5\r\nUseImageSize=0\r\n");
  auto d = f.opened("A");
  EXPECT_EQ(d->edPixels.Value, 50);
  EXPECT_EQ(d->edGrid.Value, 1);
  // A monitor that is no longer attached: the first one is taken.
  EXPECT_EQ(d->cbMonitor.ItemIndex, 0);
  EXPECT_EQ(rect(*d), "1920x1080 at 0,0");
  // An Image panel with UseImageSize=0 has the box enabled and unchecked, so the size fields show.
  EXPECT_TRUE(d->cbImageSize.Enabled);
  EXPECT_FALSE(d->cbImageSize.Checked);
  EXPECT_TRUE(shown(*d).size);
  EXPECT_EQ(d->edPanelName.Text, "A") << "a missing panel file names the panel after its folder";
  EXPECT_TRUE(d->cbBezels.Checked);
  EXPECT_EQ(d->pColorFrame.Color, 0u);

  f.save(*d, "A");
  const std::string bg = f.bgFile("A");
  EXPECT_NE(bg.find("\r\nFrameWidth=50\r\n"), std::string::npos) << bg;
  EXPECT_NE(bg.find("\r\nGridSpacing=1\r\n"), std::string::npos) << bg;
  EXPECT_NE(bg.find("\r\nMonitor=0\r\n"), std::string::npos) << bg;
}

// A FrameColor such as "purple" makes LoadPanelSetup throw Error with the integer-conversion
// message.
TEST(LoadPanelSetup, JunkFrameColourIsAConversionError) {
  SetupFixture f;
  writeFile(f.folder("A") / "Scrimlay.ini", "[Settings]\r\nFrameColor=purple\r\n");
  auto d = f.dialog();
  try {
    LoadPanelSetup(*d, f.iniPath(), "A");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "'purple' is not a valid integer value");
  }
}

// --- the Edit Panel command -------------------------------------------------------------

struct EditFixture : MainFixture {
  TfrmMain* m = nullptr;
  // Sets two monitors on the ui and the main form's setup, makes the panel unless the name is
  // empty, and records that name as loaded, so "" means no panel is loaded.
  explicit EditFixture(const std::string& panel = "A") {
    ui.monitorList = kTwoMonitors;
    m = &create();
    TfrmMainSeam::setup(*m).MonitorCount = 2;
    if (!panel.empty()) makePanel(panel);
    loadedOf(*m).Name = panel;
  }
  std::filesystem::path folder(const std::string& name) const {
    return std::filesystem::path(dataFolder()) / ("Panel_" + name);
  }
};

// Casts the form ScriptedUi shows modally to the setup dialog, recording a failure if it is
// another form.
TfrmPanel& asPanel(TForm& form) {
  auto* p = dynamic_cast<TfrmPanel*>(&form);
  EXPECT_NE(p, nullptr);
  return *p;
}

// On a Color panel the image-size box is disabled and unchecked; switching to Image checks it but
// keeps it disabled, and after OK the main form reads the saved panel again.
TEST(EditPanel, ColorPanelGetsImageSizeCheckedAndLockedWhenSwitchedToImage) {
  EditFixture f;
  writeFile(f.folder("A") / "Scrimlay.ini", "[Settings]\r\nType=0\r\nUseImageSize=0\r\n");
  // The callback plays the user inside the modal dialog; its return value stands for the button
  // pressed.
  f.ui.expectModal([](TForm& form) {
    TfrmPanel& d = asPanel(form);
    EXPECT_EQ(d.Caption, "Panel Setup");
    EXPECT_EQ(d.cbMonitor.Items, (std::vector<std::string>{"1", "2"}));
    EXPECT_FALSE(d.cbImageSize.Enabled);
    EXPECT_FALSE(d.cbImageSize.Checked);
    d.selectType(TfrmPanel::btImage);
    EXPECT_TRUE(d.cbImageSize.Checked);
    EXPECT_FALSE(d.cbImageSize.Enabled);
    d.selectSizeType(TfrmPanel::stNoBackground);
    return ModalResult::OK;
  });
  f.m->execute("aEditSettings");
  const std::string bg = readFile(f.folder("A") / "Scrimlay.ini");
  EXPECT_NE(bg.find("Type=1\r\n"), std::string::npos) << bg;
  EXPECT_NE(bg.find("\r\nUseImageSize=1\r\n"), std::string::npos) << bg;
  // The panel state follows what was saved.
  EXPECT_FALSE(f.m->Panel().ShowBackground);
  EXPECT_EQ(f.m->Panel().Monitors.Count, 2);
  EXPECT_EQ(f.m->CurrentPanel(), "A");
}

// Cancel leaves A.ini as it was and creates no Scrimlay.ini; the state is read from the unchanged
// file, so lighting stays on despite the unchecked box.
TEST(EditPanel, CancelWritesNothingButTheStateIsReadAgain) {
  EditFixture f;
  const std::string ini = "[Config]\r\nPanelName=A\r\nEnableLighting=1\r\n";
  writeFile(f.folder("A") / "A.ini", ini);
  f.ui.expectModal([](TForm& form) {
    asPanel(form).cbLighting.Checked = false;
    return ModalResult::Cancel;
  });
  f.m->execute("aEditSettings");
  EXPECT_EQ(readFile(f.folder("A") / "A.ini"), ini);
  EXPECT_FALSE(std::filesystem::exists(f.folder("A") / "Scrimlay.ini"));
  EXPECT_TRUE(f.m->Panel().EnableLighting);
}

// The load error is shown as a message and the command ends: no dialog opens, and neither file is
// written or created.
TEST(EditPanel, JunkFrameColourEndsTheCommandBeforeTheDialog) {
  EditFixture f;
  const std::string bg = "[Settings]\r\nFrameColor=clRedish\r\n";
  writeFile(f.folder("A") / "Scrimlay.ini", bg);
  f.ui.expectMessage("'clRedish' is not a valid integer value");
  f.m->execute("aEditSettings");
  EXPECT_TRUE(f.ui.modalForms.empty());
  EXPECT_EQ(readFile(f.folder("A") / "Scrimlay.ini"), bg);
  EXPECT_FALSE(std::filesystem::exists(f.folder("A") / "A.ini"));
}

// With an empty loaded name the save targets the path built for "", and the failure arrives as a
// message while the command returns normally.
TEST(EditPanel, WithNoPanelLoadedTheSaveReportsItCannotWrite) {
  EditFixture f("");
  f.ui.expectModal([](TForm&) { return ModalResult::OK; });
  f.ui.expectMessage("Unable to write to " + panelFilePath(f.m->IniPath(), ""));
  f.m->execute("aEditSettings");
  EXPECT_EQ(f.m->CurrentPanel(), "");
}

// Each refused entry is reported, then the dialog comes back holding what was typed, unchecked
// bezels included; a corrected entry then saves.
TEST(EditPanel, ARefusedEntryWritesNothingAndReturnsToTheDialogAsTyped) {
  struct Case {
    const char* what;
    std::function<void(TfrmPanel&)> type, fix;
    std::string message;
  };
  // Inside a folder that does not exist, so the picture is never found.
  const std::string gone =
      (std::filesystem::temp_directory_path() / "no-such-dir" / "sky.png").string();
  const std::vector<Case> cases = {
      {"Top no number",
       [](TfrmPanel& d) {
         d.selectSizeType(TfrmPanel::stCustom);
         d.edTop.Text = "ten";
       },
       [](TfrmPanel& d) {
         EXPECT_EQ(d.edTop.Text, "ten");
         d.edTop.Text = "10";
       },
       "'ten' is not a valid integer value"},
      {"Left no number",
       [](TfrmPanel& d) {
         d.selectSizeType(TfrmPanel::stCustom);
         d.edLeft.Text = "1 0";
       },
       [](TfrmPanel& d) { d.edLeft.Text = "-10"; }, "'1 0' is not a valid integer value"},
      {"picture not found",
       [gone](TfrmPanel& d) {
         d.selectType(TfrmPanel::btImage);
         d.edBGImage.Text = gone;
       },
       [gone](TfrmPanel& d) {
         EXPECT_EQ(d.edBGImage.Text, gone);
         // The bare name of the copy already in the panel folder is accepted.
         d.edBGImage.Text = "ScrimlayImage.png";
       },
       pictureNotFoundMessage(gone)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditFixture f;
    const auto folder = f.folder("A");
    const std::string ini = "[Config]\r\nPanelName=A\r\nPanelBGImage=ScrimlayImage.png\r\n";
    const std::string bg =
        "[Settings]\r\nType=1\r\nImageFileName=ScrimlayImage.png\r\nSizeType=0\r\n";
    writeFile(folder / "A.ini", ini);
    writeFile(folder / "Scrimlay.ini", bg);
    writeFile(folder / "ScrimlayImage.png", "the user's picture");
    f.ui.expectModal([&](TForm& form) {
      TfrmPanel& d = asPanel(form);
      d.cbBezels.Checked = false;
      c.type(d);
      return ModalResult::OK;
    });
    // The refusal message comes between the two dialogs.
    f.ui.expectMessage(c.message);
    f.ui.expectModal([&](TForm& form) {
      // Nothing of the refused save reached the files.
      EXPECT_EQ(readFile(folder / "A.ini"), ini);
      EXPECT_EQ(readFile(folder / "Scrimlay.ini"), bg);
      EXPECT_EQ(readFile(folder / "ScrimlayImage.png"), "the user's picture");
      TfrmPanel& d = asPanel(form);
      EXPECT_FALSE(d.cbBezels.Checked);
      c.fix(d);
      return ModalResult::OK;
    });
    f.m->execute("aEditSettings");
    // Every scripted dialog and message was used.
    f.ui.verifyDone();
    // The bezel change from the first attempt survives into the final save.
    EXPECT_NE(readFile(folder / "A.ini").find("\r\nShowBezels=0\r\n"), std::string::npos);
    EXPECT_EQ(readFile(folder / "ScrimlayImage.png"), "the user's picture");
    EXPECT_FALSE(f.m->Panel().ShowBezels);
  }
}

}  // namespace
}  // namespace vantrel::test
