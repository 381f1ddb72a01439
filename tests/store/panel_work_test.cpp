// Whole-panel work through work folders: nothing half made is ever a panel, an existing
// panel is never replaced, and what a killed run leaves is removed at the next start.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Error.h"
#include "platform/Files.h"
#include "store/InstrumentFile.h"
#include "store/PanelFolder.h"
#include "store/PanelWork.h"
#include "support/ArchiveBytes.h"
#include "support/MainFixture.h"
#include "support/TempDir.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

const std::string kHex = "0123456789abcdef";
// A process number no system hands out.
const std::string kGonePid = "999999999";

// Writes a file, making its folders first.
void put(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  writeFile(file, bytes);
}

std::string message(const std::function<void()>& work) {
  try {
    work();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

TEST(WorkFolders, StartRemovesOnlyLeftoversOfOurNamingWhoseRunIsOver) {
  MainFixture start;
  const fs::path data = start.dataFolder();
  const std::string own = std::to_string(ownProcessId());
  const struct {
    std::string name;
    bool folder;
    bool removed;
  } cases[] = {
      {"~Import_" + kHex, true, true},  // an earlier version's import
      {"~Copy_" + kGonePid + "_" + kHex, true, true},
      {"~New_" + kGonePid + "_" + kHex, true, true},
      {"~Delete_" + kGonePid + "_" + kHex, true, true},
      {"~Import_" + kGonePid + "_" + kHex, true, true},
      {"~New_" + own + "_" + kHex, true, false},  // a command still under way
#ifndef _WIN32
      {"~Copy_1_" + kHex, true, false},  // a process that runs
#endif
      {"~Import_" + kGonePid + "_fedcba9876543210", false, false},  // not a folder
      {"~Import_" + kHex.substr(1), true, false},                   // not our naming
      {"~Rename_" + kGonePid + "_" + kHex, true, false},
      {"~Copy_" + kGonePid + "_" + kHex + "0", true, false},
      {"Panel_~Copy_" + kGonePid + "_" + kHex, true, false},
  };
  for (const auto& c : cases) {
    if (c.folder) {
      put(data / c.name / "A.cfg", "x");
      put(data / c.name / "sub" / "deep.txt", "x");
    } else {
      put(data / c.name, "a file");
    }
  }
  // The window's start; vantrel-panel's runs the same removal.
  start.create();
  for (const auto& c : cases) EXPECT_EQ(fs::exists(data / c.name), !c.removed) << c.name;
  EXPECT_EQ(readFile(data / ("~New_" + own + "_" + kHex) / "sub" / "deep.txt"), "x");
}

#ifndef _WIN32
TEST(WorkFolders, LinksAreNeverFollowedOutOfTheDataFolder) {
  TempDir home, outside;
  const fs::path data = home.path() / "data";
  put(outside.path() / "keep" / "precious.txt", "x");
  // A link of our naming, and a leftover holding links to a folder and a file outside.
  fs::create_directories(data);
  fs::create_directory_symlink(outside.path() / "keep", data / ("~Copy_" + kGonePid + "_" + kHex));
  const fs::path left = data / ("~Delete_" + kGonePid + "_" + kHex);
  fs::create_directories(left / "Panel");
  fs::create_directory_symlink(outside.path() / "keep", left / "Panel" / "linked");
  fs::create_symlink(outside.path() / "keep" / "precious.txt", left / "Panel" / "file.ini");
  removeStaleWorkFolders(data.string());
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::is_symlink(data / ("~Copy_" + kGonePid + "_" + kHex)));
  EXPECT_EQ(readFile(outside.path() / "keep" / "precious.txt"), "x");

  // Delete takes a panel folder that holds a subfolder and links whole, links unfollowed.
  const fs::path panel = data / "Panel_A";
  put(panel / "A.cfg", "");
  put(panel / "sub" / "inside.txt", "x");
  fs::create_directory_symlink(outside.path() / "keep", panel / "sub" / "linked");
  deletePanel(data.string(), "A");
  EXPECT_FALSE(fs::exists(fs::symlink_status(panel)));
  EXPECT_EQ(readFile(outside.path() / "keep" / "precious.txt"), "x");
  // A panel folder that is a link loses the link, never what it leads to.
  fs::create_directory_symlink(outside.path() / "keep", data / "Panel_B");
  deletePanel(data.string(), "B");
  EXPECT_FALSE(fs::exists(fs::symlink_status(data / "Panel_B")));
  EXPECT_EQ(readFile(outside.path() / "keep" / "precious.txt"), "x");
  std::vector<std::string> remaining;
  for (const auto& e : fs::directory_iterator(data))
    remaining.push_back(e.path().filename().string());
  EXPECT_EQ(remaining, std::vector<std::string>{"~Copy_" + kGonePid + "_" + kHex});
}
#endif

// A panel of the same name that appears while the new one is built is never replaced,
// an empty folder no more than a full one; nothing of the work is left.
TEST(WorkFolders, RenameIntoPlaceNeverReplacesAPanel) {
  for (const bool empty : {true, false}) {
    TempDir data;
    const std::string iniPath = data.str();
    put(data.path() / "Panel_S" / "S.cfg",
        "\"Row\",\"47000\",\"x\",\"Y\",\"g\",\"p\",\"1\",\"1\"\r\n");
    auto appear = [&](const std::string& name) {
      fs::create_directories(data.path() / ("Panel_" + name));
      if (!empty) put(data.path() / ("Panel_" + name) / "theirs.txt", "theirs");
    };
    EXPECT_EQ(message([&] {
                createPanel(iniPath, "N", [&](const std::string& staging) {
                  saveInstrumentFile(staging, "N", InstrumentList{}, "g", "p");
                  appear("N");
                });
              }),
              panelExistsMessage("N"));
    // The copy's source is read while the target appears.
    put(data.path() / "Panel_S" / "S.ini", "[Config]\r\nPanelName=S\r\n");
    const auto source = snapshot(data.path() / "Panel_S");
    createPanel(iniPath, "C", [&](const std::string&) {});  // a panel C is there first
    EXPECT_EQ(message([&] { copyPanel(iniPath, "S", "C"); }), panelExistsMessage("C"));
    EXPECT_EQ(snapshot(data.path() / "Panel_S"), source);

    const auto names = data.names();
    EXPECT_EQ(names, (std::vector<std::string>{"Panel_C", "Panel_N", "Panel_S"})) << empty;
    EXPECT_EQ(snapshot(data.path() / "Panel_N").count("N.cfg"), 0u)
        << "the panel that appeared is theirs";
  }
}

}  // namespace
}  // namespace vantrel::test
