// Kills during panel commands: vantrel-panel new, copy, delete and import run on one data
// folder and are killed with SIGKILL at random moments. After every kill each panel that
// Load lists must be whole, and the source of the copies and imports must be untouched;
// the next start removes what the killed commands left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <thread>

#include "platform/Files.h"
#include "store/InstrumentFile.h"
#include "store/PanelExchange.h"
#include "store/PanelFolder.h"
#include "store/PanelWork.h"
#include "store/TfrmSelPanel.h"
#include "support/ArchiveBytes.h"
#include "support/TempDir.h"

extern char** environ;

namespace vantrel::test {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const std::string kSource = "Src";

// The source panel: a list, a panel file, a background file, placement files and a picture
// large enough that a copy or an import is often cut short.
std::map<std::string, std::string> sourceFiles() {
  std::string list;
  for (int i = 1; i <= 12; ++i)
    list += "\"Gauge " + std::to_string(i) +
            "\",\"47000\",\"Instruments_Brantic\\P@ASI.exe\",\"Y\","
            "\"224.11.5.62\",\"45000\",\"1\",\"" +
            std::to_string(i) + "\"\r\n";
  std::mt19937 random(7);
  std::string picture(512 * 1024, '\0');
  for (char& c : picture) c = static_cast<char>(random());
  std::map<std::string, std::string> files = {
      {kSource + ".cfg", list},
      {kSource + ".ini", "[Config]\r\nPanelName=" + kSource +
                             "\r\nPanelBGImage=ScrimlayImage.png\r\n"
                             "ShowBackground=1\r\nNo_of_Screens=1\r\nScreen_0_Height=1080\r\n"
                             "Screen_0_Width=1920\r\nShowBezels=1\r\nEnableLighting=0\r\n"},
      {"Scrimlay.ini",
       "[Settings]\r\nType=1\r\nImageFileName=ScrimlayImage.png\r\n[Position]\r\nTop=0\r\nLeft="
       "0\r\n"},
      {"ScrimlayImage.png", picture}};
  for (int i = 1; i <= 6; ++i)
    files["P@ASI_" + std::to_string(i) + ".ini"] =
        "[Position]\r\nX=" + std::to_string(i * 10) + "\r\n";
  return files;
}

// What a whole copy or import of the source under name holds.
std::map<std::string, std::string> copiedFiles(const std::map<std::string, std::string>& source,
                                               const std::string& name) {
  std::map<std::string, std::string> files;
  for (const auto& [file, bytes] : source) {
    if (file == kSource + ".ini") {
      std::string ini = bytes;
      const std::string key = "PanelName=" + kSource;
      ini.replace(ini.find(key), key.size(), "PanelName=" + name);
      files[name + ".ini"] = ini;
    } else if (file == kSource + ".cfg") {
      files[name + ".cfg"] = bytes;
    } else {
      files[file] = bytes;
    }
  }
  return files;
}

std::map<std::string, std::string> folderFiles(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(folder))
    files[e.path().filename().string()] = e.is_directory() ? "<folder>" : readFile(e.path());
  return files;
}

// A panel made by New: an empty list, a panel file naming it and a background file whose
// last key is there.
bool newPanelWhole(const fs::path& folder, const std::string& name) {
  const auto files = folderFiles(folder);
  if (files.size() != 3 || !files.count(name + ".cfg") || !files.count(name + ".ini") ||
      !files.count("Scrimlay.ini"))
    return false;
  InstrumentList list;
  if (!readInstrumentFile((folder / (name + ".cfg")).string(), list).empty() || list.size() != 0)
    return false;
  const std::string& ini = files.at(name + ".ini");
  return ini.find("PanelName=" + name + "\r\n") != std::string::npos &&
         ini.find("EnableLighting=") != std::string::npos &&
         files.at("Scrimlay.ini").find("Left=") != std::string::npos;
}

pid_t startPanelTool(const std::vector<std::string>& args) {
  const std::string tool = std::string(VANTREL_BIN_DIR) + "/vantrel-panel";
  std::vector<std::string> owned = {tool};
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

std::vector<std::string> leftWorkFolders(const std::string& iniPath) {
  std::vector<std::string> found;
  for (const std::string& name : listEntries(iniPath, "~*")) {
    std::int64_t owner = 0;
    if (isWorkFolderName(name, owner)) found.push_back(name);
  }
  return found;
}

TEST(Stress, ListedPanelsAreWholeAfterKillsDuringPanelCommands) {
  TempDir home;
  ASSERT_EQ(::setenv("APPDATA", home.str().c_str(), 1), 0);
  const fs::path data = home.path() / "Quorvane" / "Dexalune";
  const std::string iniPath = data.string();
  const auto source = sourceFiles();
  fs::create_directories(data / ("Panel_" + kSource));
  for (const auto& [file, bytes] : source) writeFile(data / ("Panel_" + kSource) / file, bytes);
  // The archive an import unpacks, copied under each new panel's name.
  const fs::path archive = home.path() / "in" / (kSource + ".vnx");
  fs::create_directories(archive.parent_path());
  writePanelArchive(iniPath, kSource, archive.string());

  // How long whole commands take here, so the kills spread from before the program has
  // started to past the end of most commands.
  auto runWhole = [](const std::vector<std::string>& args) {
    const auto start = Clock::now();
    const pid_t pid = startPanelTool(args);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
  };
  const fs::path calibration = archive.parent_path() / "Calibration.vnx";
  fs::copy_file(archive, calibration);
  long long longest = 0;
  for (const auto& args : std::vector<std::vector<std::string>>{{"new", "Calibration"},
                                                                {"delete", "Calibration"},
                                                                {"copy", kSource, "Calibration"},
                                                                {"delete", "Calibration"},
                                                                {"import", calibration.string()},
                                                                {"delete", "Calibration"}})
    longest = std::max(longest, static_cast<long long>(runWhole(args)));
  fs::remove(calibration);
  ASSERT_FALSE(fs::exists(data / "Panel_Calibration"));
  const int spanUs = static_cast<int>(std::min<long long>(longest * 13 / 10, 150000));

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayUs(0, spanUs);
  const int wanted = 250;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  int kills = 0, finished = 0, tornPanels = 0, strayEntries = 0, killsLeavingWork = 0,
      sourceHurt = 0;
  std::map<std::string, int> madeBy;  // first letter of a panel -> times it was seen whole
  for (int round = 0; kills < wanted && Clock::now() < deadline; ++round) {
    TListBox listed;
    ListPanels(iniPath, "Panel_*", listed);
    std::vector<std::string> others;
    for (const std::string& p : listed.Items)
      if (p != kSource) others.push_back(p);

    // Delete keeps the folder small; otherwise any of the four.
    const int op = others.size() > 6 ? 2 : static_cast<int>(random() % 4);
    std::vector<std::string> args;
    fs::path importFile;
    const std::string name =
        std::string("NCDI").substr(static_cast<std::size_t>(op), 1) + std::to_string(round);
    if (op == 0) args = {"new", name};
    if (op == 1) args = {"copy", kSource, name};
    if (op == 2) {
      if (others.empty()) continue;
      args = {"delete", others[random() % others.size()]};
    }
    if (op == 3) {
      importFile = archive.parent_path() / (name + ".vnx");
      fs::copy_file(archive, importFile, fs::copy_options::overwrite_existing);
      args = {"import", importFile.string()};
    }

    const pid_t pid = startPanelTool(args);
    ASSERT_GT(pid, 0) << "cannot start vantrel-panel";
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ++kills;
    if (WIFEXITED(status)) ++finished;
    if (!importFile.empty()) fs::remove(importFile);

    auto bad = [&](int& counter, const std::string& what) {
      if (++counter <= 5)
        ADD_FAILURE() << what << " after kill " << kills << " (seed " << seed << ")";
    };
    if (folderFiles(data / ("Panel_" + kSource)) != source) bad(sourceHurt, "source panel changed");
    ListPanels(iniPath, "Panel_*", listed);
    for (const std::string& p : listed.Items) {
      if (p == kSource) continue;
      const fs::path folder = data / ("Panel_" + p);
      bool whole = false;
      if (fs::is_directory(fs::symlink_status(folder))) {
        if (p[0] == 'N') whole = newPanelWhole(folder, p);
        if (p[0] == 'C' || p[0] == 'I') whole = folderFiles(folder) == copiedFiles(source, p);
      }
      if (!whole)
        bad(tornPanels, "panel " + p + " torn");
      else
        ++madeBy[p.substr(0, 1)];
    }
    // Nothing else appears in the data folder but work folders, which no list shows.
    for (const std::string& e : listEntries(iniPath, "*")) {
      std::int64_t owner = 0;
      if (e.rfind("Panel_", 0) != 0 && !isWorkFolderName(e, owner))
        bad(strayEntries, "stray entry " + e);
    }
    killsLeavingWork += !leftWorkFolders(iniPath).empty();
  }

  EXPECT_GE(kills, wanted) << "the time ran out";
  EXPECT_EQ(sourceHurt, 0) << "seed " << seed;
  EXPECT_EQ(tornPanels, 0) << "seed " << seed;
  EXPECT_EQ(strayEntries, 0) << "seed " << seed;
  EXPECT_GT(killsLeavingWork, 0) << "no kill ever landed inside a command";
  EXPECT_GT(finished, 0) << "no command ever finished before its kill";

  // The next start of either program removes what the killed commands left.
  const std::vector<std::string> leftBefore = leftWorkFolders(iniPath);
  const pid_t list = startPanelTool({"list"});
  int status = 0;
  ASSERT_EQ(waitpid(list, &status, 0), list);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(leftWorkFolders(iniPath), std::vector<std::string>{});
  EXPECT_EQ(folderFiles(data / ("Panel_" + kSource)), source);
  ::unsetenv("APPDATA");

  std::cout << "kills " << kills << ", commands finished before the kill " << finished
            << ", kills leaving a work folder " << killsLeavingWork << ", work folders at the end "
            << leftBefore.size() << ", torn panels " << tornPanels
            << ", whole panels seen after kills (new/copy/import) " << madeBy["N"] << "/"
            << madeBy["C"] << "/" << madeBy["I"] << ", longest whole command " << longest / 1000.0
            << " ms (seed " << seed << ")" << std::endl;
  ::testing::Test::RecordProperty("kills", kills);
  ::testing::Test::RecordProperty("torn_panels", tornPanels);
  ::testing::Test::RecordProperty("kills_leaving_work", killsLeavingWork);
}

}  // namespace
}  // namespace vantrel::test
