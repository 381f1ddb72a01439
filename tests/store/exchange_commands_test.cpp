/*
 * Drives the main window's export and import commands end to end against a temporary installation.
 * Machine builds the program folder and, optionally, a loaded panel, then creates and shows the
 * main form. Each test queues on ui the dialog answers and messages it expects and runs an action
 * by name. It then checks the dialogs shown, the archive records or data folder snapshot, and the
 * panel the form has loaded. Refused imports form a parameter table, and each case must leave the
 * data folder and the current panel untouched.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "store/Archive.h"
#include "store/PanelExchange.h"
#include "store/PanelFolder.h"
#include "support/ArchiveBytes.h"
#include "support/MainFixture.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

// Program path as the list rows store it, with a backslash; Machine writes the file at the same
// place with a forward slash so the instrument's program exists.
const std::string kAsi = "Instruments_Brantic\\P@ASI.exe";

// Builds one list row of eight quoted, comma-separated fields ended by CR LF: caption, "47000",
// the program path, "Y", the group, "45000", "1" and "1". The export test compares against it with
// the group swapped for the one in settings.
std::string line(const std::string& caption, const std::string& group = "224.11.5.62") {
  return "\"" + caption + "\",\"47000\",\"" + kAsi + "\",\"Y\",\"" + group +
         "\",\"45000\",\"1\",\"1\"\r\n";
}

// One installation with panel Cessna 172 loaded at start: panel file, list, background
// file, two placement files and an empty file.
struct Machine : MainFixture {
  TfrmMain* m = nullptr;
  // With withPanel false there is no panel folder and no vantrel.ini, so nothing is loaded at
  // start. The files are written before create() and FormShow() so the start-up read finds them.
  explicit Machine(bool withPanel = true) {
    program.write("Instruments_Brantic/P@ASI.exe", "x");
    if (withPanel) {
      const fs::path p = panel();
      writeFile(p / "Cessna 172.cfg", line("ASI"));
      writeFile(p / "Cessna 172.ini", "[Config]\r\nPanelName=Cessna 172\r\nShowBezels=0\r\n");
      writeFile(p / "Scrimlay.ini", "[Settings]\r\nColor=0\r\n");
      writeFile(p / "P@ASI_1.ini", "[Position]\r\nLeft=1\r\n");
      writeFile(p / "P@VSI_1.ini", "[Position]\r\nLeft=2\r\n");
      // The empty file is present on disk but must be absent from any export.
      writeFile(p / "notes.txt", "");
      home.write("Quorvane/Dexalune/vantrel.ini", "[Config]\r\nLastPanelUsed=Cessna 172\r\n");
    }
    m = &create();
    m->FormShow();
  }
  fs::path data() const { return fs::path(dataFolder()); }
  fs::path panel(const std::string& name = "Cessna 172") const { return fs::path(makePanel(name)); }
  // Imports archive through the open dialog; refusal: the message expected.
  void import(const std::string& archive, const std::string& refusal = "") {
    // Expectations are queued before execute, since the command consumes them as it shows the open
    // dialog and any message.
    ui.expectOpenFile(archive);
    if (!refusal.empty()) ui.expectMessage(refusal);
    m->execute("aImport");
  }
};

TEST(ExportPanel, NothingToExportIsReportedBeforeAnyDialog) {
  // A machine with no panel and one whose loaded list is emptied must both refuse with an error
  // message before any file dialog opens.
  Machine none(false);
  none.ui.expectMessage("No Panel or Instruments to export!");
  none.m->execute("aExport");
  EXPECT_EQ(none.ui.messages.at(0).type, MsgType::Error);

  Machine empty;
  loadedOf(*empty.m).Instruments.clear();
  empty.ui.expectMessage("No Panel or Instruments to export!");
  empty.m->execute("aExport");
  EXPECT_TRUE(empty.ui.fileDialogs.empty());
}

TEST(ExportPanel, MissingPanelFolderDoesNothingSilently) {
  Machine f;
  // The panel folder is removed after the panel was loaded, so the form still holds a panel whose
  // files are gone.
  fs::remove_all(f.panel());
  f.m->execute("aExport");  // any prompt would fail the test
  EXPECT_FALSE(fs::exists(f.data() / "Panel_Cessna 172"));
}

TEST(ExportPanel, WritesTheListAsShownAndReplacesTheChosenFile) {
  Machine f;
  settingsOf(*f.m).MulticastGroup = "224.1.1.1";
  // The chosen file already holds other bytes; the export must replace them.
  const std::string archive = f.home.write("out/Cessna 172.vnx", "an older archive");
  f.ui.expectSaveFile(archive);
  f.m->execute("aExport");

  const FileDialogOptions& d = f.ui.fileDialogs.at(0);
  EXPECT_EQ(d.title, "Select File and Folder for Export");
  EXPECT_EQ(d.defaultExt, ".vnx");
  EXPECT_EQ(d.filter, "Vantrel Export Files (vnx)|*.vnx");
  EXPECT_EQ(d.fileName, "Cessna 172.vnx");
  EXPECT_FALSE(f.ui.busy);
  // Two busy calls with busy false at the end: the busy state is turned on and back off.
  EXPECT_EQ(f.ui.busyCalls, 2);

  // Exactly the non-empty top-level files, decoded by zlib alone; the list as saved now.
  std::map<std::string, std::string> stored;
  // Each record must sit at the top level (empty folder), and its data, inflated with the stored
  // size, must equal the panel file of that name.
  for (const RawRecord& r : rawRecords(readFile(archive))) {
    EXPECT_EQ(r.folder, "");
    stored[r.name] = zInflate(r.data, r.size);
  }
  auto expected = snapshot(f.panel());
  expected.erase("notes.txt");
  EXPECT_EQ(stored, expected);
  EXPECT_EQ(stored["Cessna 172.cfg"], line("ASI", "224.1.1.1"));
  EXPECT_EQ(f.m->CurrentPanel(), "Cessna 172");
}

TEST(ImportPanel, ArchiveFromAnotherMachineOpensUnderItsOwnOrANewName) {
  Machine source;
  const std::string archive = source.home.file("Cessna 172.vnx");
  source.ui.expectSaveFile(archive);
  source.m->execute("aExport");
  auto exported = snapshot(source.panel());
  exported.erase("notes.txt");

  // The target starts with no panel, so the archive unpacks into Panel_Cessna 172 under its own
  // name with every file unchanged.
  Machine target(false);
  target.import(archive);
  EXPECT_EQ(target.ui.fileDialogs.at(0).title, "Select Vantrel Export File");
  EXPECT_EQ(target.ui.fileDialogs.at(0).filter, "Vantrel Export Files  (vnx)|*.vnx");
  EXPECT_EQ(snapshot(target.data() / "Panel_Cessna 172"), exported) << "no file renamed";
  EXPECT_EQ(target.m->CurrentPanel(), "Cessna 172");
  EXPECT_EQ(target.m->DocumentName, "Cessna 172");
  EXPECT_TRUE(target.m->action("aStartPanel").Enabled);
  ASSERT_EQ(target.m->Instruments().size(), 1u);
  // ShowBezels=0 comes from the unpacked panel file, so the imported settings are the ones loaded.
  EXPECT_FALSE(target.m->Panel().ShowBezels);

  // Under another file name: list and panel file take the name, nothing else changes.
  const std::string trainer = target.home.file("Trainer.vnx");
  fs::copy_file(archive, trainer);
  target.import(trainer);
  // Only the list and panel files take the new name. The panel file's PanelName line changes to
  // Trainer, and the list's rows stay byte for byte.
  auto renamed = exported;
  renamed.erase("Cessna 172.cfg");
  renamed.erase("Cessna 172.ini");
  renamed["Trainer.cfg"] = exported["Cessna 172.cfg"];
  renamed["Trainer.ini"] = "[Config]\r\nPanelName=Trainer\r\nShowBezels=0\r\n";
  EXPECT_EQ(snapshot(target.data() / "Panel_Trainer"), renamed);
  EXPECT_EQ(target.m->CurrentPanel(), "Trainer");
  EXPECT_EQ(target.m->DocumentName, "Trainer");

  // A second import of that name is refused before anything is unpacked.
  const auto before = snapshot(target.data());
  target.import(trainer, "Panel Trainer already exists!");
  // The data folder snapshot is unchanged, so not even a partial unpack happened.
  EXPECT_EQ(snapshot(target.data()), before);
  EXPECT_EQ(target.m->CurrentPanel(), "Trainer");
  EXPECT_FALSE(target.ui.busy);
}

// One refused import: a name for the test, the archive file and its bytes, and the error text
// expected.
struct RefusedCase {
  std::string what;
  std::string file;                    // archive file name in the user's folder
  std::optional<std::string> archive;  // nullopt: no such file
  std::string message;                 // "{file}" stands for the archive's full path
};
// Lets gtest print a case by its what field.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.what; }

class ImportRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ImportRefused, LeavesTheDataFolderAndTheCurrentPanelAsTheyWere) {
  const RefusedCase& c = GetParam();
  Machine f;
  // The archive goes in an in subfolder of home, and that folder is created even when no archive
  // file is written.
  const std::string path = f.home.file("in/" + c.file);
  fs::create_directories(f.home.path() / "in");
  if (c.archive) writeFile(path, *c.archive);
  std::string message = c.message;
  // Replaces the first {file} (6 characters) with the full archive path, so messages that quote
  // the path match exactly.
  if (const auto at = message.find("{file}"); at != std::string::npos) message.replace(at, 6, path);
  const auto before = snapshot(f.data());

  f.import(path, message);
  EXPECT_EQ(f.ui.messages.at(0).type, MsgType::Error);
  EXPECT_EQ(snapshot(f.data()), before);
  EXPECT_EQ(f.m->CurrentPanel(), "Cessna 172");
  EXPECT_EQ(f.m->DocumentName, "Cessna 172");
  EXPECT_EQ(f.m->Instruments().size(), 1u);
  EXPECT_FALSE(f.ui.busy);
}

// A well-formed top-level list record, so the cases that build on it fail on a later record or on
// the name, not on a missing list.
const std::string kCfg = goodRecord("", "Evil.cfg", line("ASI"));

// Missing writes no file and EmptyArchive is zero bytes. NoListFile holds only a non-list file,
// and Unsafe adds a record whose folder climbs out with ..\. Damaged declares size 5 over bytes
// that zlib rejects, and NoNameAtAll's file name gives an empty panel name.
std::vector<RefusedCase> refusedCases() {
  std::vector<RefusedCase> cases = {
      RefusedCase{"Missing", "Gone.vnx", std::nullopt,
                  "Cannot open file \"{file}\". No such file or directory"},
      RefusedCase{"EmptyArchive", "Empty.vnx", "", noPanelInArchiveMessage("{file}")},
      RefusedCase{"NoListFile", "Picture.vnx", goodRecord("", "Scrimlay.ini", "[Settings]\r\n"),
                  noPanelInArchiveMessage("{file}")},
      RefusedCase{"Unsafe", "Evil.vnx", kCfg + goodRecord("..\\..\\", "x.ini", "x"),
                  unsafeRecordMessage("..\\..\\", "x.ini")},
      RefusedCase{"Damaged", "Evil.vnx", kCfg + rawRecord("", "x.ini", 5, "garbage"),
                  "zlib returned: data error"},
      RefusedCase{"NoNameAtAll", ".vnx", kCfg, invalidPanelNameMessage("")},
  };
#ifndef _WIN32  // on Windows the backslash is the path's own
  // Elsewhere the backslash is an ordinary file name character, so the name a\b reaches the name
  // check and is refused.
  cases.push_back(
      RefusedCase{"NameNoFolderHolds", "a\\b.vnx", kCfg, invalidPanelNameMessage("a\\b")});
#endif
  return cases;
}

// Each instance is named by its what field, so those names must be valid and unique test name
// parts.
INSTANTIATE_TEST_SUITE_P(Table, ImportRefused, ::testing::ValuesIn(refusedCases()),
                         [](const auto& testCase) { return testCase.param.what; });

// A panel with application rows starts programs of the archive's choosing: the user sees
// them with their parameters and decides; No keeps nothing.
TEST(ImportPanel, PanelThatStartsProgramsIsKeptOnlyWhenTheUserSaysYes) {
  // Two App rows surround an ordinary instrument row. The row marked N is still listed, and
  // parameters are shown only when non-empty.
  const std::string rows = "\"Map\",\"App\",\"/opt/map\",\"Y\",\"-f,x\",\"\",\"\",\"\"\r\n" +
                           line("ASI") +
                           "\"Tool\",\"App\",\"C:\\Tools\\tool.cmd\",\"N\",\"\",\"\",\"\",\"\"\r\n";
  const std::string question =
      "The panel Tools starts these programs with it:\n\n"
      "/opt/map  (parameters: -f,x)\nC:\\Tools\\tool.cmd\n"
      "\nKeep the panel and let it start these programs?";
  // No runs first, then Yes, each on a fresh machine, so the Yes run cannot see leftovers of the
  // No run.
  for (const ModalResult answer : {ModalResult::No, ModalResult::Yes}) {
    Machine f;
    // The records are named Other, yet the panel takes the archive's file name Tools, as the
    // Panel_Tools/Tools.cfg check shows.
    const std::string archive =
        f.home.write("in/Tools.vnx", goodRecord("", "Other.cfg", rows) +
                                         goodRecord("", "Other.ini", "[Config]\r\n"));
    const auto before = snapshot(f.data());
    f.ui.expectOpenFile(archive);
    f.ui.expectMessage(question, answer);
    f.m->execute("aImport");
    // Every queued expectation must have been used.
    f.ui.verifyDone();
    EXPECT_EQ(f.ui.messages.at(0).type, MsgType::Confirmation);
    EXPECT_EQ(f.ui.messages.at(0).buttons, MsgButtons::YesNo);
    EXPECT_FALSE(f.ui.busy);
    if (answer == ModalResult::No) {
      EXPECT_EQ(snapshot(f.data()), before);
      EXPECT_EQ(f.m->CurrentPanel(), "Cessna 172");
      EXPECT_EQ(f.m->Instruments().size(), 1u);
    } else {
      EXPECT_EQ(readFile(f.data() / "Panel_Tools" / "Tools.cfg"), rows);
      EXPECT_EQ(f.m->CurrentPanel(), "Tools");
      // All three rows, the two programs included, become instruments.
      EXPECT_EQ(f.m->Instruments().size(), 3u);
    }
  }
}

TEST(ImportPanel, CancelledDialogChangesNothing) {
  Machine f;
  // nullopt answers the open dialog with a cancel; no busy call follows, so nothing was started.
  f.ui.expectOpenFile(std::nullopt);
  f.m->execute("aImport");
  EXPECT_EQ(f.ui.busyCalls, 0);
  EXPECT_EQ(f.m->CurrentPanel(), "Cessna 172");
}

}  // namespace
}  // namespace vantrel::test
