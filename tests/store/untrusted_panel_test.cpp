// Panels from strangers: names and numbers in their files that would lead out of the data
// folder, out of the program folder or into other arguments. Every case runs through the
// same commands as the ribbon, and everything outside the data folder stays byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/TfrmMain.h"
#include "platform/CommandLine.h"
#include "support/ArchiveBytes.h"
#include "support/FakePlatform.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

// Answers every prompt as a user who clicks OK and Yes, and keeps what it was told.
class AgreeingUi : public ScriptedUi {
 public:
  std::string archive, exportFile;
  ModalResult messageBox(MsgType type, const std::string& text, MsgButtons buttons,
                         ModalResult defaultButton) override {
    messages.push_back({type, text, buttons, defaultButton});
    return buttons == MsgButtons::YesNo ? ModalResult::Yes : ModalResult::OK;
  }
  ModalResult showModal(TForm& form) override {
    modalForms.push_back(form.Name);
    // A dialog that keeps refusing its entries is given up on, as a user would.
    return modalForms.size() < 50 ? ModalResult::OK : ModalResult::Cancel;
  }
  bool openFileDialog(const FileDialogOptions&, std::string& path) override {
    path = archive;
    return true;
  }
  bool saveFileDialog(const FileDialogOptions&, std::string& path) override {
    path = exportFile;
    return true;
  }
  bool inputBox(const std::string&, const std::string&, std::string&) override { return false; }
};

std::string row(const std::string& port, const std::string& path, const std::string& size,
                const std::string& instNo) {
  return "\"ASI\",\"" + port + "\",\"" + path + "\",\"Y\",\"224.11.5.62\",\"45000\",\"" + size +
         "\",\"" + instNo + "\"\r\n";
}
const std::string kAsi = "Instruments_Brantic\\P@ASI.exe";
const std::string kGoodRow = row("47000", kAsi, "1", "1");

// A data folder, a program folder beside it, and files outside both that a hostile panel
// aims at: home/Quorvane/victim, reached from a panel folder by three "..".
struct Machine {
  TempDir home, program;
  FakePlatform platform;
  AgreeingUi ui;
  std::unique_ptr<TSystemCritical> keepAwake;
  std::unique_ptr<TfrmMain> m;
  fs::path data, victim;

  Machine() {
    platform.appDataFolder = home.str();
    platform.exePath = (program.path() / "vantrel").string();
    ui.monitorList = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    data = home.path() / "Quorvane" / "Dexalune";
    victim = home.path() / "Quorvane" / "victim";
    program.write("Instruments_Brantic/P@ASI.exe", "asi");
    program.write("Instruments_Brantic/P@ASI.ini", "[Info]\r\nShortName=ASI\r\n");
    home.write("Quorvane/victim/victim.ini", "[Position]\r\nMonitor=7\r\n");
    home.write("Quorvane/victim/victim.cfg", kGoodRow);
    home.write("Quorvane/victim/keep.txt", "keep");
    home.write("Quorvane/victim/ScrimlayImage.png", "picture");
    home.write("Quorvane/victim/tool.exe", "not a catalog program");
    ui.exportFile = home.file("export/mine.vnx");
    // A folder a stranger's files may have left: through it "Panel_..\.." is a way out on
    // POSIX too.
    fs::create_directories(data / "Panel_..");
  }
  fs::path panel(const std::string& name) {
    fs::create_directories(data / ("Panel_" + name));
    return data / ("Panel_" + name);
  }
  // Everything outside the data folder, but the user's own export file.
  std::map<std::string, std::string> outside() {
    auto all = snapshot(home.path());
    std::map<std::string, std::string> out;
    for (const auto& [path, bytes] : all)
      if (path.rfind("Quorvane/Dexalune", 0) != 0 && path.rfind("export", 0) != 0)
        out[path] = bytes;
    for (const auto& [path, bytes] : snapshot(program.path())) out["program/" + path] = bytes;
    return out;
  }
  void start(std::vector<std::string> arguments) {
    keepAwake = std::make_unique<TSystemCritical>(platform);
    m = std::make_unique<TfrmMain>(platform, ui, *keepAwake, std::move(arguments));
    m->FormCreate();
    m->FormShow();
  }
  // Every command that writes, removes or starts something, on every row.
  void work() {
    m->execute("aStartPanel");
    m->execute("aStopPanel");
    for (int i = 0; i < static_cast<int>(m->Instruments.size()); ++i) {
      m->lvInstrumentsSelected = i;
      m->execute("aResetPos");
    }
    m->execute("aSendToMonitor");
    m->execute("aEditSettings");
    m->execute("aExport");
    for (std::size_t n = m->Instruments.size(); n > 0; --n) {
      m->lvInstrumentsSelected = 0;
      m->execute("aDeleteInstrument");
    }
    m->execute("aDeletePanel");
  }
  // Every started program lies in the program folder and gets its eleven arguments.
  void expectOnlyCatalogProgramsStarted() {
    for (const std::string& line : platform.startedCommandLines()) {
      const std::vector<std::string> argv = splitCommandLine(line);
      ASSERT_EQ(argv.size(), 11u) << line;
      EXPECT_EQ(argv[0].rfind(program.str(), 0), 0u) << line;
      EXPECT_EQ(argv[0].find(".."), std::string::npos) << line;
    }
  }
};

struct HostileCase {
  const char* what;
  // Lays the panel "Evil" out in the data folder; returns the name to open at start.
  std::function<std::string(Machine&)> lay;
};

std::string evil(Machine& f, const std::string& cfg, const std::string& ini = "",
                 const std::string& scrimlay = "") {
  const fs::path p = f.panel("Evil");
  writeFile(p / "Evil.cfg", cfg);
  if (!ini.empty()) writeFile(p / "Evil.ini", "[Config]\r\n" + ini);
  if (!scrimlay.empty()) writeFile(p / "Scrimlay.ini", scrimlay);
  // Through a folder of the instrument's stem, an instance number can climb out on POSIX.
  fs::create_directories(p / "ASI");
  return "Evil";
}

// Imported from an archive named Evil.vnx, as a stranger would hand it over.
std::string imported(Machine& f, const std::string& cfg, const std::string& ini) {
  std::string bytes = goodRecord("", "Evil.cfg", cfg) +
                      goodRecord("", "Evil.ini", "[Config]\r\n" + ini) +
                      goodRecord("ASI\\", "readme.txt", "x");
  f.ui.archive = f.home.write("downloads/Evil.vnx", bytes);
  return "";
}

std::string link(Machine& f, const std::string& name, const fs::path& target) {
  fs::create_symlink(target, f.panel("Evil") / name);
  return "Evil";
}

const std::vector<HostileCase>& hostileCases() {
  static const std::vector<HostileCase> cases = {
      {"PanelName with backslashes",
       [](Machine& f) { return evil(f, kGoodRow, "PanelName=..\\..\\..\\victim\r\n"); }},
      {"PanelName with slashes",
       [](Machine& f) { return evil(f, kGoodRow, "PanelName=../../../victim\r\n"); }},
      {"PanelName absolute",
       [](Machine& f) { return evil(f, kGoodRow, "PanelName=" + f.victim.string() + "\r\n"); }},
      {"PanelName with a drive",
       [](Machine& f) { return evil(f, kGoodRow, "PanelName=C:\\victim\r\n"); }},
      {"imported PanelName with backslashes",
       [](Machine& f) { return imported(f, kGoodRow, "PanelName=..\\..\\..\\victim\r\n"); }},
      {"imported PanelName with slashes",
       [](Machine& f) { return imported(f, kGoodRow, "PanelName=../../../victim\r\n"); }},
      {"InstNo with backslashes",
       [](Machine& f) { return evil(f, row("47000", kAsi, "1", "\\..\\..\\..\\victim\\victim")); }},
      {"InstNo with slashes",
       [](Machine& f) { return evil(f, row("47000", kAsi, "1", "/../../../victim/victim")); }},
      {"imported InstNo",
       [](Machine& f) {
         return imported(f, row("47000", kAsi, "1", "/../../../victim/victim"), "");
       }},
      {"InstNo with blanks and a quote",
       [](Machine& f) { return evil(f, row("47000", kAsi, "1", "1\"\" \"\"-x")); }},
      {"Path Name up and out with backslashes",
       [](Machine& f) {
         return evil(f, row("47000", "..\\Quorvane\\victim\\tool.exe", "1", "1"));
       }},
      {"Path Name up and out with slashes",
       [](Machine& f) {
         return evil(f, row("47000", "Instruments_Brantic/../../tool.exe", "1", "1"));
       }},
      {"Path Name absolute",
       [](Machine& f) {
         return evil(f, row("47000", (f.victim / "tool.exe").string(), "1", "1"));
       }},
      {"Path Name with a drive",
       [](Machine& f) { return evil(f, row("47000", "C:\\victim\\tool.exe", "1", "1")); }},
      {"port with blanks",
       [](Machine& f) { return evil(f, row("47000 --evil x", kAsi, "1", "1")); }},
      {"empty port", [](Machine& f) { return evil(f, row("", kAsi, "1", "1")); }},
      {"size with a quote",
       [](Machine& f) { return evil(f, row("47000", kAsi, "1\"\" \"\"--evil", "1")); }},
      {"size ending in a backslash",
       [](Machine& f) { return evil(f, row("47000", kAsi, "1\\", "1")); }},
      {"PanelMonitor with a quote",
       [](Machine& f) { return evil(f, kGoodRow, "PanelMonitor=0\" \"--evil\r\n"); }},
      {"picture name leading out",
       [](Machine& f) {
         return evil(f, kGoodRow, "PanelBGImage=..\\..\\..\\victim\\ScrimlayImage.png\r\n",
                     "[Settings]\r\nType=1\r\nImageFileName=../../../victim/ScrimlayImage.png\r\n");
       }},
      {"absolute picture name",
       [](Machine& f) {
         return evil(f, kGoodRow, "PanelBGImage=" + (f.victim / "keep.txt").string() + "\r\n",
                     "[Settings]\r\nType=1\r\n");
       }},
      {"panel name from the settings file",
       [](Machine& f) {
         f.home.write("Quorvane/Dexalune/vantrel.ini",
                      "[Config]\r\nLastPanelUsed=..\\..\\..\\victim\\victim\r\n");
         return std::string();
       }},
      {"panel name on the command line",
       [](Machine&) { return std::string("../../../victim/victim"); }},
      {"links to files outside",
       [](Machine& f) {
         evil(f, row("47000", kAsi, "1", "1"), "PanelName=Evil\r\n");
         link(f, "ASI1.ini", f.victim / "victim.ini");
         link(f, "Scrimlay.ini", f.victim / "keep.txt");
         link(f, "ScrimlayImage.png", f.victim / "ScrimlayImage.png");
         link(f, "notes.txt", f.victim / "keep.txt");
         return link(f, "Other.ini", f.victim / "victim.ini");
       }},
      {"instrument list and panel file as links",
       [](Machine& f) {
         const fs::path p = f.panel("Evil");
         fs::create_symlink(f.victim / "victim.cfg", p / "Evil.cfg");
         return link(f, "Evil.ini", f.victim / "victim.ini");
       }},
      {"panel folder as a link",
       [](Machine& f) {
         fs::create_symlink(f.victim, f.data / "Panel_victim");
         return std::string("victim");
       }},
  };
  return cases;
}

TEST(UntrustedPanel, NothingOutsideTheDataFolderChanges) {
  for (const HostileCase& c : hostileCases()) {
    SCOPED_TRACE(c.what);
    Machine f;
    const std::string name = c.lay(f);
    const auto before = f.outside();
    f.start(name.empty() ? std::vector<std::string>{} : std::vector<std::string>{name});
    if (!f.ui.archive.empty()) f.m->execute("aImport");
    f.work();
    EXPECT_EQ(f.outside(), before);
    f.expectOnlyCatalogProgramsStarted();
    // Whatever was current, its name was a panel folder's name.
    EXPECT_EQ(f.m->CurrentPanel.find_first_of("\\/:"), std::string::npos) << f.m->CurrentPanel;
  }
}

TEST(UntrustedPanel, RowsThatWouldLeaveTheProgramFolderOrSpillArgumentsAreNotStarted) {
  struct Refused {
    std::string row, reason;
  };
  const std::vector<Refused> refused = {
      {row("47000", "..\\..\\bin\\tool.exe", "1", "1"), "lies outside the program folder"},
      {row("47000", "/usr/bin/env", "1", "1"), "lies outside the program folder"},
      {row("47000", "C:\\Windows\\notepad.exe", "1", "1"), "lies outside the program folder"},
      {row("47000", "Instruments_Brantic\\", "1", "1"), "lies outside the program folder"},
      {row("47000 -x", kAsi, "1", "1"), "its port 47000 -x is not a number"},
      {row("", kAsi, "1", "1"), "its port  is not a number"},
      {row("-47000", kAsi, "1", "1"), "is not a number"},
      {row("47000", kAsi, "1", "1 2"), "its instance number 1 2 is not a number"},
      {row("47000", kAsi, "1\"\" \"\"-x", "1"), "would not reach it as one argument"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.row);
    Machine f;
    const fs::path p = f.panel("Mixed");
    // The hostile row between two sound ones: the sound ones still start.
    writeFile(p / "Mixed.cfg", row("47001", kAsi, "1", "1") + r.row + row("47002", kAsi, "1", "2"));
    writeFile(p / "Mixed.ini", "[Config]\r\nShowBackground=0\r\n");
    // Started at once: a panel named on the command line is started.
    f.start({"Mixed"});
    EXPECT_EQ(f.platform.startedCommandLines().size(), 2u);
    f.expectOnlyCatalogProgramsStarted();
    // Told once, after the rest was started.
    std::vector<ScriptedUi::Message> told;
    for (const auto& message : f.ui.messages)
      if (message.text.rfind("Not started:\n", 0) == 0) told.push_back(message);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].type, MsgType::Warning);
    EXPECT_NE(told[0].text.find(r.reason), std::string::npos) << told[0].text;
  }
}

TEST(UntrustedPanel, APanelIsNamedByItsFolderWhateverItsPanelFileSays) {
  Machine f;
  evil(f, kGoodRow, "PanelName=Other\r\n");
  f.start({"Evil"});
  f.m->execute("aStopPanel");
  EXPECT_EQ(f.m->CurrentPanel, "Evil");
  EXPECT_EQ(f.m->DocumentName, "Evil");
  // Edit Panel puts the file right.
  f.m->execute("aEditSettings");
  EXPECT_NE(readFile(f.data / "Panel_Evil" / "Evil.ini").find("PanelName=Evil\r\n"),
            std::string::npos);

  // An archive whose list already carries the file's name still gets its name put right.
  Machine g;
  imported(g, kGoodRow, "PanelName=..\\..\\x\r\n");
  g.start({});
  g.m->execute("aImport");
  EXPECT_EQ(g.m->CurrentPanel, "Evil");
  EXPECT_EQ(readFile(g.data / "Panel_Evil" / "Evil.ini"), "[Config]\r\nPanelName=Evil\r\n");
}

TEST(UntrustedPanel, NamesThatCannotBeAPanelAreRefusedWithAClearMessage) {
  for (const std::string name : {"..\\..\\x", "../x", "a:b", "/etc"}) {
    Machine f;
    f.start({name});
    EXPECT_EQ(f.m->CurrentPanel, "");
    ASSERT_FALSE(f.ui.messages.empty()) << name;
    EXPECT_EQ(f.ui.messages[0].text.rfind("Invalid panel name: " + name, 0), 0u)
        << f.ui.messages[0].text;
  }
}

}  // namespace
}  // namespace vantrel::test
