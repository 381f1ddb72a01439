#include "store/PanelSetup.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "store/ColorText.h"
#include "store/IniFile.h"
#include "store/PanelFolder.h"
#include "store/PanelMonitors.h"

namespace vantrel {

namespace {

const std::string kConfig = "Config";
const std::string kSettings = "Settings";
const std::string kPosition = "Position";
const std::string kImageStem = "ScrimlayImage";

namespace fs = std::filesystem;

// "ScrimlayImage" + an extension, and no folder.
bool isStoredImageName(const std::string& name) {
  return isPlainFileName(name) && name.size() - extractFileExt(name).size() == kImageStem.size() &&
         name.compare(0, kImageStem.size(), kImageStem) == 0;
}

// What the save does with the image text: the image name to store, and the picture to copy
// into the panel folder as that name (empty: nothing to copy). False when the text names
// no picture, so nothing is written and the stored copy stays.
bool planImage(const std::string& text, const std::string& folder, std::string& imageName,
               std::string& copyFrom) {
  const std::string fileName = extractFileName(text);
  const std::string ext = extractFileExt(text);
  const std::string stem = fileName.substr(0, fileName.size() - ext.size());
  std::error_code ec;
  copyFrom.clear();
  if (text.empty()) {
    imageName.clear();
    return true;
  }
  if (!isPlainFileName(kImageStem + ext)) return false;
  if (stem == kImageStem) {
    // The panel's own copy, as the dialog was filled with it.
    if (fileName == text) {
      imageName = text;
      return true;
    }
    // A copy chosen by path: in this panel's folder it is the copy itself; another
    // panel's copy is taken like any picture, so this panel does not lean on that one.
    if (fs::equivalent(fsPath(text).parent_path(), fsPath(folder), ec)) {
      imageName = fileName;
      return true;
    }
  }
  // Only a full path names a picture: a bare name would be looked for wherever the program
  // happens to run.
  const fs::path source = fsPath(text);
  if (!source.is_absolute() || !fs::is_regular_file(source, ec)) return false;
  // The copy would fill the panel folder, and every export of it.
  if (fs::file_size(source, ec) > fileLimit(FileKind::Picture) && !ec)
    throw Error(fileTooLargeMessage(text, FileKind::Picture));
  imageName = kImageStem + ext;
  copyFrom = text;
  return true;
}

// Copies the picture into the panel folder as imageName; an empty image text takes away
// a copy without extension, as the save always did. A link of that name goes first, so
// the copy never lands where it points.
void settleImage(const std::string& text, const std::string& folder, const std::string& imageName,
                 const std::string& copyFrom) {
  std::error_code ec;
  if (!copyFrom.empty()) {
    const fs::path copy = fsPath(joinPath(folder, imageName));
    // A failed copy is not reported; the name stands for the copy either way.
    if (!fs::equivalent(fsPath(copyFrom), copy, ec) && removeLinkAt(joinPath(folder, imageName)))
      fs::copy_file(fsPath(copyFrom), copy, fs::copy_options::overwrite_existing, ec);
    return;
  }
  if (text.empty()) {
    const fs::path copy = fsPath(joinPath(folder, kImageStem));
    if (fs::is_symlink(fs::symlink_status(copy, ec)) || fs::is_regular_file(copy, ec))
      fs::remove(copy, ec);
  }
}

void writeBackgroundKeys(const TfrmPanel& f, IniEdit& bg, const std::string& imageName, int mode) {
  bg.writeInteger(kSettings, "Type", f.type());
  bg.writeString(kSettings, "ImageFileName", imageName);
  bg.writeString(kSettings, "Color", colorToText(f.sBGColor.Color));
  bg.writeString(kSettings, "FrameColor", colorToText(f.pColorFrame.Color));
  bg.writeString(kSettings, "Width", f.edWidth.Text);
  bg.writeString(kSettings, "Height", f.edHeight.Text);
  bg.writeBool(kSettings, "UseImageSize", f.cbImageSize.Checked);
  bg.writeBool(kSettings, "ShowFrame", f.cbShowFrame.Checked);
  bg.writeInteger(kSettings, "FrameWidth", f.edPixels.Value);
  bg.writeBool(kSettings, "ShowGrid", f.cbShowGrid.Checked);
  bg.writeInteger(kSettings, "GridSpacing", f.edGrid.Value);
  bg.writeInteger(kSettings, "SizeType", mode);
  bg.writeInteger(kSettings, "Monitor", f.cbMonitor.ItemIndex);
  bg.writeInteger(kPosition, "Top", strToInt(f.edTop.Text));
  bg.writeInteger(kPosition, "Left", strToInt(f.edLeft.Text));
}

}  // namespace

std::string backgroundFilePath(const std::string& iniPath, const std::string& name) {
  return joinPath(panelFolderPath(iniPath, name), "Scrimlay.ini");
}

void LoadPanelSetup(TfrmPanel& f, const std::string& iniPath, const std::string& name) {
  const IniFile panel(panelFilePath(iniPath, name), FlagStyle::OneZero);
  // The folder names the panel, whatever its "PanelName" says.
  f.edPanelName.Text = name;
  // The stored image name is the panel's own copy: any other name (one with a folder in
  // it, written to lead elsewhere) is not offered as the picture.
  f.edBGImage.Text = panel.readString(kConfig, "PanelBGImage", "");
  if (!isStoredImageName(f.edBGImage.Text)) f.edBGImage.Text.clear();
  f.sBGColor.Color = static_cast<std::uint32_t>(panel.readInteger(kConfig, "PanelBGColor", 0));
  f.cbBezels.Checked = panel.readBool(kConfig, "ShowBezels", true);
  f.cbLighting.Checked = panel.readBool(kConfig, "EnableLighting", false);
  f.selectFallbackMonitor(readFallbackMonitor(panel));

  const IniFile bg(backgroundFilePath(iniPath, name), FlagStyle::OneZero);
  f.selectType(bg.readInteger(kSettings, "Type", 0));
  f.pColorFrame.Color = textToColor(bg.readString(kSettings, "FrameColor", "clBlack"));
  f.edWidth.Text = bg.readString(kSettings, "Width", "800");
  f.edHeight.Text = bg.readString(kSettings, "Height", "600");
  f.setImageSize(bg.readBool(kSettings, "UseImageSize", true));
  f.cbShowFrame.Checked = bg.readBool(kSettings, "ShowFrame", true);
  f.cbShowGrid.Checked = bg.readBool(kSettings, "ShowGrid", false);
  f.edPixels.Value = std::clamp(bg.readInteger(kSettings, "FrameWidth", 1), f.edPixels.MinValue,
                                f.edPixels.MaxValue);
  f.edGrid.Value = std::clamp(bg.readInteger(kSettings, "GridSpacing", 40), f.edGrid.MinValue,
                              f.edGrid.MaxValue);
  f.selectSizeType(bg.readInteger(kSettings, "SizeType", 0));
  f.selectMonitor(bg.readInteger(kSettings, "Monitor", 0));
  f.cbImageSize.Enabled = f.type() == TfrmPanel::btImage;
  f.edTop.Text = std::to_string(bg.readInteger(kPosition, "Top", 0));
  f.edLeft.Text = std::to_string(bg.readInteger(kPosition, "Left", 0));
}

std::string panelSetupProblem(const TfrmPanel& f, const std::string& iniPath,
                              const std::string& name) {
  for (const std::string* text : {&f.edTop.Text, &f.edLeft.Text})
    if (int value = 0; !tryStrToInt(*text, value)) return conversionError(*text).what();
  std::string imageName, copyFrom;
  if (!planImage(f.edBGImage.Text, panelFolderPath(iniPath, name), imageName, copyFrom))
    return pictureNotFoundMessage(f.edBGImage.Text);
  return "";
}

std::string pictureNotFoundMessage(const std::string& text) {
  return "Picture " + text + " not found - the panel's background picture is unchanged";
}

void WritePanelFiles(TfrmPanel& f, const std::string& iniPath, const std::string& name, Ui& ui) {
  // Every entry is checked before the first key is written: a refused entry changes nothing.
  if (const std::string problem = panelSetupProblem(f, iniPath, name); !problem.empty())
    throw Error(problem);
  const std::string folder = panelFolderPath(iniPath, name);
  std::string imageName, copyFrom;
  planImage(f.edBGImage.Text, folder, imageName, copyFrom);
  const int mode = f.sizeType();
  // A link planted in the folder under one of these names never takes the writes.
  for (const std::string& file : {panelFilePath(iniPath, name), backgroundFilePath(iniPath, name)})
    if (!removeLinkAt(file)) throw writeError(file);
  settleImage(f.edBGImage.Text, folder, imageName, copyFrom);

  // Each file is replaced once with all its keys, with the bytes key-by-key writes give.
  IniEdit panel(panelFilePath(iniPath, name), FlagStyle::OneZero);
  // The folder's name: the box shows it for an existing panel and holds it for a new one.
  panel.writeString(kConfig, "PanelName", name);
  panel.writeString(kConfig, "PanelBGImage", imageName);
  panel.writeInteger(kConfig, "PanelBGColor", static_cast<std::int32_t>(f.sBGColor.Color));
  panel.writeBool(kConfig, "ShowBackground", mode != TfrmPanel::stNoBackground);
  panel.writeString(kConfig, "PanelMonitor",
                    mode == TfrmPanel::stOneMonitor ? std::to_string(f.cbMonitor.ItemIndex) : "0");
  const auto monitors = ui.monitors();
  writeMonitorSizes(panel, monitors);
  panel.writeBool(kConfig, "ShowBezels", f.cbBezels.Checked);
  panel.writeBool(kConfig, "EnableLighting", f.cbLighting.Checked);
  // What lets a Start find these monitors again after the system renumbers them.
  writeMonitorIdentities(panel, monitors);
  panel.writeInteger(kConfig, "FallbackMonitor", f.fallbackMonitor());
  panel.commit();

  IniEdit bg(backgroundFilePath(iniPath, name), FlagStyle::OneZero);
  writeBackgroundKeys(f, bg, imageName, mode);
  bg.commit();
}

}  // namespace vantrel
