/*
 * Exercises the main form's instrument-list commands: adding and editing instrument rows,
 * third-party application rows, removal, position reset and Send To a monitor. Each test builds an
 * InstrumentsFixture, which writes two instrument programs with their ini descriptions, a panel
 * "Cessna" whose list file the test supplies, and settings with their own multicast group and
 * port, then creates and shows the main form. A test queues each dialog or message answer on the
 * fixture's ui before it calls execute with an action name, because the command consumes that
 * scripted answer when it shows the dialog. Results are read back through rows(), which flattens
 * each list row into one string, and through the files left in the panel folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "instruments/SendTo.h"
#include "instruments/TfrmAdd3rdParty.h"
#include "instruments/TfrmAddInstrument.h"
#include "instruments/TfrmSelMonitor.h"
#include "store/TfrmSelPanel.h"
#include "support/MainFixture.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

// Paths as a list row stores them, with backslashes; the fixture writes the same files under the
// program folder with forward slashes.
const std::string kAsi = "Instruments_Brantic\\P@ASI.exe";
const std::string kTorque = "Instruments_Brantic\\E@Torque.exe";

std::string row(const std::string& caption, const std::string& port, const std::string& path,
                const std::string& check, const std::string& instNo,
                const std::string& ip = "224.11.5.62") {
  return "\"" + caption + "\",\"" + port + "\",\"" + path + "\",\"" + check + "\",\"" + ip +
         "\",\"45000\",\"1\",\"" + instNo + "\"\r\n";
}

// Panel "Cessna" loaded at start, settings with their own group and port, and a catalog.
struct InstrumentsFixture : MainFixture {
  // Set at the end of the constructor by create(); it points at the form the fixture owns, so it
  // stays valid for the fixture's lifetime.
  TfrmMain* m = nullptr;
  // startMessages: the boxes the start-up load shows.
  explicit InstrumentsFixture(const std::string& cfg = "",
                              const std::vector<std::string>& startMessages = {}) {
    // The ShortName and DefaultPort in these descriptions are what the tests expect on added or
    // edited rows: Airspeed with port 47001 and Torque with port 47005.
    program.write("Instruments_Brantic/P@ASI.exe", "x");
    program.write("Instruments_Brantic/P@ASI.ini",
                  "[Info]\r\nShortName=Airspeed\r\n[Network]\r\nDefaultPort=47001\r\n");
    program.write("Instruments_Brantic/E@Torque.exe", "x");
    program.write("Instruments_Brantic/E@Torque.ini",
                  "[Info]\r\nShortName=Torque\r\n[Network]\r\nDefaultPort=47005\r\n");
    makePanel("Cessna");
    writeFile(folder() / "Cessna.cfg", cfg);
    home.write("Quorvane/Dexalune/vantrel.ini",
               "[Config]\r\nLastPanelUsed=Cessna\r\nMulticastGroup=239.1.2.3\r\n"
               "FlightSimPort=49001\r\n");
    // These must be queued before create and FormShow, because the start-up load shows the boxes
    // during FormShow.
    for (const auto& text : startMessages) ui.expectMessage(text);
    m = &create();
    m->FormShow();
  }
  fs::path folder() const { return fs::path(dataFolder()) / "Panel_Cessna"; }
  // Each row becomes "Y" or "N" for its check, a space, the caption, then every column prefixed by
  // "|".
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (const auto& r : m->Instruments().rows()) {
      std::string line = std::string(r.Checked ? "Y" : "N") + " " + r.caption();
      for (const auto& s : r.columns()) line += "|" + s;
      out.push_back(line);
    }
    return out;
  }
  // Selects the first row whose caption matches and, if instNo is given, whose instance number
  // matches too; an empty instNo accepts any copy. With no match, FAIL() records the failure and
  // returns from this void function.
  void select(const std::string& caption, const std::string& instNo = "") {
    const auto& rs = m->Instruments().rows();
    for (std::size_t i = 0; i < rs.size(); ++i)
      if (rs[i].caption() == caption && (instNo.empty() || rs[i].instNo() == instNo)) {
        m->lvInstrumentsSelected = static_cast<int>(i);
        return;
      }
    FAIL() << "no row " << caption;
  }
};

// The list already holds copies 1 and 3 of Airspeed. Checking every item should add Airspeed as
// copy 4, one past the highest, rather than filling the gap at 2, plus Torque as copy 1.
TEST(AddInstrument, AddsTheCheckedInstrumentsWithTheConfiguredNetwork) {
  InstrumentsFixture f(row("Airspeed", "46001", kAsi, "Y", "1") +
                       row("Airspeed", "46001", kAsi, "Y", "3"));
  f.select("Airspeed", "3");
  f.ui.expectModal([](TForm& form) {
    auto& d = dynamic_cast<TfrmAddInstrument&>(form);
    EXPECT_EQ(d.Caption, "Add Instrument");
    // In add mode the dialog is fixed at 670 pixels: its width, MinWidth and MaxWidth are all the
    // same.
    EXPECT_EQ(d.Width, 670);
    EXPECT_EQ(d.MinWidth, 670);
    EXPECT_EQ(d.MaxWidth, 670);
    for (auto& item : d.lvInstruments.Items) item.Checked = true;
    // The typed port "1" does not appear in the result; each added row takes its description's
    // DefaultPort.
    d.edPort.Text = "1";
    return ModalResult::OK;
  });
  f.m->execute("aAddInstrument");
  EXPECT_EQ(f.rows(), (std::vector<std::string>{
                          "Y Airspeed|46001|" + kAsi + "|224.11.5.62|45000|1|1",
                          "Y Airspeed|46001|" + kAsi + "|224.11.5.62|45000|1|3",
                          "Y Airspeed|47001|" + kAsi + "|239.1.2.3|49001|1|4",
                          "Y Torque|47005|" + kTorque + "|239.1.2.3|49001|1|1",
                      }));
  // The selection stays on the row it was on.
  EXPECT_EQ(f.m->lvInstrumentsSelected, 1);
}

// Cancel adds nothing even with items checked. An edit then puts the dialog in its narrow edit
// mode, and the next Add has to bring back the wide add mode with every mark cleared.
TEST(AddInstrument, CancelAddsNothingAndTheNextOpeningIsInAddModeAgain) {
  InstrumentsFixture f(row("Airspeed", "46001", kAsi, "Y", "1"));
  f.ui.expectModal([](TForm& form) {
    auto& d = dynamic_cast<TfrmAddInstrument&>(form);
    for (auto& item : d.lvInstruments.Items) item.Checked = true;
    return ModalResult::Cancel;
  });
  f.m->execute("aAddInstrument");
  EXPECT_EQ(f.rows().size(), 1u);

  // After an edit the dialog is narrow; Add makes it wide again and clears the marks.
  f.select("Airspeed");
  // This edit is cancelled; it is here only to leave the dialog in edit mode.
  f.ui.expectModal([](TForm&) { return ModalResult::Cancel; });
  f.m->execute("aEditInstrument");
  f.ui.expectModal([](TForm& form) {
    auto& d = dynamic_cast<TfrmAddInstrument&>(form);
    EXPECT_EQ(d.Width, 670);
    EXPECT_EQ(d.bbOK.Caption, "Add checked instruments");
    for (const auto& item : d.lvInstruments.Items) EXPECT_FALSE(item.Checked);
    return ModalResult::OK;
  });
  f.m->execute("aAddInstrument");
  // OK with nothing checked adds no row.
  EXPECT_EQ(f.rows().size(), 1u);
}

// The row starts unchecked, with its own caption and ip 10.0.0.1. Saving should take the caption
// from the description's ShortName, the port from the edit box and the group and port from the
// settings, check the row, and keep instance number 2.
TEST(EditInstrument, SaveTakesThePortAndTheDescriptionsNameAndChecksTheRow) {
  InstrumentsFixture f(row("Old name", "46001", kAsi, "N", "2", "10.0.0.1"));
  f.select("Old name");
  f.ui.expectModal([](TForm& form) {
    auto& d = dynamic_cast<TfrmAddInstrument&>(form);
    EXPECT_EQ(d.Caption, "Edit Instrument");
    EXPECT_EQ(d.Width, 405);
    EXPECT_EQ(d.bbOK.Caption, "Save changes");
    EXPECT_EQ(d.lName.Caption, "Airspeed");
    EXPECT_EQ(d.edPort.Text, "46001");
    d.edPort.Text = "47077";
    return ModalResult::OK;
  });
  f.m->execute("aEditInstrument");
  EXPECT_EQ(f.rows(),
            (std::vector<std::string>{"Y Airspeed|47077|" + kAsi + "|239.1.2.3|49001|1|2"}));
  EXPECT_EQ(f.m->lvInstrumentsSelected, 0);
}

// The row points at a program that does not exist, so the start-up load shows the missing-file box
// and the edit dialog has no description name. The caption "Mine" and port 46009 are kept, but the
// network columns are still replaced.
TEST(EditInstrument, ADescriptionWithoutANameKeepsTheRowsCaption) {
  InstrumentsFixture f(
      row("Mine", "46009", "Instruments_Brantic\\P@Gone.exe", "Y", "1"),
      {"Missing instrument file for Mine\n\rDid you install all instument add-ons?"});
  f.select("Mine");
  f.ui.expectModal([](TForm& form) {
    EXPECT_EQ(dynamic_cast<TfrmAddInstrument&>(form).lName.Caption, "");
    return ModalResult::OK;
  });
  f.m->execute("aEditInstrument");
  EXPECT_EQ(f.rows(), (std::vector<std::string>{
                          "Y Mine|46009|Instruments_Brantic\\P@Gone.exe|239.1.2.3|49001|1|1"}));
}

// With nothing selected, edit, delete and reset must show nothing; no answer is queued, so any
// dialog or message they showed would not match the script. A cancelled edit must also change
// nothing.
TEST(EditInstrument, CancelOrNoSelectionChangesNothing) {
  InstrumentsFixture f(row("Airspeed", "46001", kAsi, "N", "1"));
  const auto before = f.rows();
  f.m->execute("aEditInstrument");  // nothing selected: no dialog
  f.m->execute("aDeleteInstrument");
  f.m->execute("aResetPos");
  f.select("Airspeed");
  f.ui.expectModal([](TForm& form) {
    dynamic_cast<TfrmAddInstrument&>(form).edPort.Text = "9";
    return ModalResult::Cancel;
  });
  f.m->execute("aEditInstrument");
  EXPECT_EQ(f.rows(), before);
}

// Double-click opens the edit dialog while the panel is running, but not after LockUserInterface;
// modalForms records the name of each dialog that was shown.
TEST(EditInstrument, DoubleClickEditsWhileRunningButNotWhenLocked) {
  {
    InstrumentsFixture f(row("Airspeed", "46001", kAsi, "Y", "1"));
    f.m->SetRunningState(true);
    f.select("Airspeed");
    f.ui.expectModal([](TForm&) { return ModalResult::Cancel; });
    f.m->lvInstrumentsDblClick();
    EXPECT_EQ(f.ui.modalForms, (std::vector<std::string>{"frmAddInstrument"}));
  }
  {
    InstrumentsFixture f(row("Airspeed", "46001", kAsi, "Y", "1"));
    f.m->LockUserInterface();
    f.select("Airspeed");
    f.m->lvInstrumentsDblClick();
    EXPECT_TRUE(f.ui.modalForms.empty());
  }
}

// The caption is the file name without its folder and extension, for both separators; for example
// "/home/pilot/bin/start radio.cmd" gives "start radio". The parameters "a,b" stay one column. An
// empty path still adds a row, with an empty caption.
TEST(ApplicationRows, CaptionFromThePathAndParametersKeptWhole) {
  const struct {
    std::string path, caption;
  } cases[] = {
      {"C:\\Tools\\Moving Map.exe", "Moving Map"},
      {"/opt/tools/moving-map", "moving-map"},
      {"/home/pilot/bin/start radio.cmd", "start radio"},
      {"", ""},
  };
  for (const auto& k : cases) {
    // A fresh fixture per case with an empty list file, so the added row is the only one.
    InstrumentsFixture f;
    f.ui.expectModal([&](TForm& form) {
      auto& d = dynamic_cast<TfrmAdd3rdParty&>(form);
      EXPECT_EQ(d.Caption, "Add 3rd Party Application");
      EXPECT_EQ(d.edAppName.Text, "");
      d.edAppName.Text = k.path;
      d.edParameters.Text = "a,b";
      return ModalResult::OK;
    });
    f.m->execute("a3rdParty");
    EXPECT_EQ(f.rows(),
              (std::vector<std::string>{"Y " + k.caption + "|App|" + k.path + "|a,b|||"}));
  }
}

TEST(ApplicationRows, EditReplacesTheRowCheckedAndCancelKeepsIt) {
  // An application row: port column "App", unchecked, parameters "-x", and the last three fields
  // empty.
  const std::string app = "\"Map\",\"App\",\"/opt/map\",\"N\",\"-x\",\"\",\"\",\"\"\r\n";
  InstrumentsFixture f(app + row("Airspeed", "46001", kAsi, "Y", "1"));
  f.select("Map");
  f.ui.expectModal([](TForm& form) {
    auto& d = dynamic_cast<TfrmAdd3rdParty&>(form);
    EXPECT_EQ(d.edAppName.Text, "/opt/map");
    EXPECT_EQ(d.edParameters.Text, "-x");
    d.edAppName.Text = "/opt/zz/Zulu Chart";
    return ModalResult::Cancel;
  });
  f.m->execute("aEditInstrument");
  // After loading, Airspeed comes first in the list even though the file lists Map first, so
  // rows()[1] is the application. Cancel leaves it as it was, still unchecked.
  EXPECT_EQ(f.rows()[1], "N Map|App|/opt/map|-x|||");

  f.ui.expectModal([](TForm& form) {
    auto& d = dynamic_cast<TfrmAdd3rdParty&>(form);
    d.edAppName.Text = "/opt/zz/Zulu Chart";
    // Parameters holding quotes and a comma must stay one column, unchanged.
    d.edParameters.Text = "\"a,b\",c";
    return ModalResult::OK;
  });
  f.m->execute("aEditInstrument");
  EXPECT_EQ(f.rows(),
            (std::vector<std::string>{"Y Airspeed|46001|" + kAsi + "|224.11.5.62|45000|1|1",
                                      "Y Zulu Chart|App|/opt/zz/Zulu Chart|\"a,b\",c|||"}));
}

// Browsing with no file chosen (nullopt) keeps the typed text, and a chosen file replaces it.
// fileDialogs records each open dialog, so index 0 is the cancelled one.
TEST(ApplicationRows, BrowseOffersProgramsAndCommandFilesAndCancelKeepsThePath) {
  InstrumentsFixture f;
  TfrmAdd3rdParty d(f.ui);
  d.edAppName.Text = "typed";
  f.ui.expectOpenFile(std::nullopt);
  d.btnImageClick();
  EXPECT_EQ(d.edAppName.Text, "typed");
  f.ui.expectOpenFile("/opt/tools/run.cmd");
  d.btnImageClick();
  EXPECT_EQ(d.edAppName.Text, "/opt/tools/run.cmd");
  ASSERT_EQ(f.ui.fileDialogs.size(), 2u);
  const auto& o = f.ui.fileDialogs[0];
  EXPECT_EQ(o.title, "Select Application");
  EXPECT_EQ(o.filter, "Executable Files (*.exe)|*.exe|Command Files (*.cmd)|*.cmd");
  EXPECT_EQ(o.defaultExt, ".exe");
#ifdef _WIN32
  EXPECT_TRUE(o.executablesFilter.empty());  // Windows programs are the filter's *.exe files
#else
  // Off Windows, the dialog is also expected to carry a filter of its own for executables.
  EXPECT_FALSE(o.executablesFilter.empty());
#endif
}

// Three copies of Airspeed, each with a placement file named by the test for its copy, plus an
// application that has a Map.ini.
TEST(RemoveInstrument, DeletesOnlyThatCopysPlacementFile) {
  InstrumentsFixture f(row("Airspeed", "46001", kAsi, "Y", "1") +
                       row("Airspeed", "46001", kAsi, "Y", "2") +
                       row("Airspeed", "46001", kAsi, "Y", "3") +
                       "\"Map\",\"App\",\"/opt/Map\",\"Y\",\"\",\"\",\"\",\"\"\r\n");
  for (const char* n : {"ASI1.ini", "ASI2.ini", "ASI3.ini", "Map.ini"})
    writeFile(f.folder() / n, "x");
  const std::string listFile = readFile(f.folder() / "Cessna.cfg");

  f.select("Airspeed", "2");
  f.m->execute("aDeleteInstrument");
  // A delete should clear the selection and remove only copy 2's placement file.
  EXPECT_EQ(f.m->lvInstrumentsSelected, -1);
  EXPECT_FALSE(fs::exists(f.folder() / "ASI2.ini"));
  EXPECT_TRUE(fs::exists(f.folder() / "ASI1.ini"));
  EXPECT_TRUE(fs::exists(f.folder() / "ASI3.ini"));
  // Only the list in memory changed; the file follows at the next save.
  EXPECT_EQ(readFile(f.folder() / "Cessna.cfg"), listFile);

  f.select("Map");
  f.m->execute("aDeleteInstrument");
  // Deleting the application row removes the row but leaves Map.ini alone.
  EXPECT_TRUE(fs::exists(f.folder() / "Map.ini"));
  EXPECT_EQ(f.rows().size(), 2u);

  // The next copy is numbered after the highest left, not in the gap.
  f.ui.expectModal([](TForm& form) {
    auto& d = dynamic_cast<TfrmAddInstrument&>(form);
    // Checks only the item captioned "ASI", so exactly one row is added. With copies 1 and 3 left,
    // that row is numbered 4.
    for (auto& item : d.lvInstruments.Items) item.Checked = item.Caption == "ASI";
    return ModalResult::OK;
  });
  f.m->execute("aAddInstrument");
  EXPECT_EQ(f.m->Instruments().rows().back().instNo(), "4");
}

// A row is selected in Cessna, then Baron is loaded through the panel dialog. The delete that
// follows must not act on the old selection, so Baron keeps its one row.
TEST(RemoveInstrument, ASelectionDoesNotCarryOverToAnotherPanel) {
  InstrumentsFixture f(row("Airspeed", "46001", kAsi, "Y", "1"));
  f.makePanel("Baron");
  writeFile(fs::path(f.dataFolder()) / "Panel_Baron" / "Baron.cfg",
            row("Torque", "46005", kTorque, "Y", "1"));
  f.select("Airspeed");
  f.ui.expectModal([](TForm& form) {
    auto& d = dynamic_cast<TfrmSelPanel&>(form);
    // Turns the panel name into its index in the dialog's list.
    const auto it = std::find(d.lvPanels.Items.begin(), d.lvPanels.Items.end(), "Baron");
    d.lvPanels.ItemIndex = static_cast<int>(it - d.lvPanels.Items.begin());
    return ModalResult::OK;
  });
  f.m->execute("aLoadPanel");
  ASSERT_EQ(f.m->CurrentPanel(), "Baron");
  f.m->execute("aDeleteInstrument");
  EXPECT_EQ(f.rows().size(), 1u);
}

// Torque copy 2 has a placement file with five position keys plus keys the instrument owns:
// Opacity, and the Colors section.
TEST(ResetPosition, WritesTheFiveKeysAndKeepsTheInstrumentsOwn) {
  InstrumentsFixture f(row("Torque", "47005", kTorque, "Y", "2"));
  writeFile(f.folder() / "Torque2.ini",
            "[Position]\r\nMonitor=2\r\nX=640\r\nY=-20\r\nIsLocked=True\r\nOpacity=80\r\n"
            "[Size]\r\nScaleSize=1.5\r\n[Colors]\r\nNight=1\r\n");
  f.select("Torque");
  f.ui.expectMessage("Confirm to reset position of Torque", ModalResult::No);
  f.m->execute("aResetPos");
  // Answering No leaves the file as it was, so Monitor=2 is still there.
  EXPECT_EQ(readFile(f.folder() / "Torque2.ini").substr(0, 20), "[Position]\r\nMonitor=");
  EXPECT_NE(readFile(f.folder() / "Torque2.ini").find("Monitor=2"), std::string::npos);

  f.ui.expectMessage("Confirm to reset position of Torque", ModalResult::Yes);
  f.m->execute("aResetPos");
  // Yes resets Monitor, X, Y, IsLocked and ScaleSize. Opacity=80 and the Colors section are kept,
  // and so is the order of sections and keys.
  EXPECT_EQ(readFile(f.folder() / "Torque2.ini"),
            "[Position]\r\nMonitor=0\r\nX=0\r\nY=0\r\nIsLocked=False\r\nOpacity=80\r\n"
            "[Size]\r\nScaleSize=1\r\n[Colors]\r\nNight=1\r\n");
  EXPECT_EQ(f.ui.messages.back().buttons, MsgButtons::YesNo);
}

// Resetting a copy with no placement file creates Torque1.ini with the keys in order. For an
// application row, reset shows a warning instead.
TEST(ResetPosition, CreatesAMissingFileAndRefusesApplicationRows) {
  InstrumentsFixture f(row("Torque", "47005", kTorque, "Y", "1") +
                       "\"Map\",\"App\",\"/opt/Map\",\"Y\",\"\",\"\",\"\",\"\"\r\n");
  f.select("Torque");
  f.ui.expectMessage("Confirm to reset position of Torque", ModalResult::Yes);
  f.m->execute("aResetPos");
  const std::string written = readFile(f.folder() / "Torque1.ini");
  for (const char* line :
       {"[Position]", "Monitor=0", "X=0", "Y=0", "IsLocked=False", "[Size]", "ScaleSize=1"})
    EXPECT_NE(written.find(line), std::string::npos) << line;
  EXPECT_LT(written.find("Monitor=0"), written.find("X=0"));
  EXPECT_LT(written.find("IsLocked=False"), written.find("[Size]"));

  f.select("Map");
  f.ui.expectMessage("Reset position not available for 3rd party applications");
  f.m->execute("aResetPos");
  EXPECT_EQ(f.ui.messages.back().type, MsgType::Warning);
}

// Send To over a panel folder on a desktop of two monitors, the second left of the first.
struct SendToFixture : InstrumentsFixture {
  // Two monitors given as left, top, width and height. FormShow runs again so the form picks them
  // up, and verifyDone checks that every queued answer has been used.
  SendToFixture() {
    ui.monitorList = {{0, 0, 1920, 1080}, {-1280, -200, 1280, 1024}};
    m->FormShow();
    ui.verifyDone();
  }
  void file(const std::string& name, const std::string& bytes) const {
    writeFile(folder() / name, bytes);
  }
  std::string read(const std::string& name) const { return readFile(folder() / name); }
  // Queues the answer for the monitor dialog. It lists the monitors one-based as "1" and "2" and
  // preselects the first; index is the combo index to leave selected, and -1 leaves none. The
  // lambda captures by value because it runs only when the command shows the dialog.
  void chooseEntry(int index, ModalResult result = ModalResult::OK) {
    ui.expectModal([=](TForm& shown) {
      auto& d = dynamic_cast<TfrmSelMonitor&>(shown);
      EXPECT_EQ(d.cbMonitor.Items, (std::vector<std::string>{"1", "2"}));
      EXPECT_EQ(d.cbMonitor.ItemIndex, 0);
      d.cbMonitor.ItemIndex = index;
      return result;
    });
  }
};

// What Send To adds to the panel file: the monitors it counted, as the system has them now.
const char* const kSendToTable =
    "No_of_Screens=2\r\nScreen_0_Height=1080\r\nScreen_0_Width=1920\r\n"
    "Screen_1_Height=1024\r\nScreen_1_Width=1280\r\n"
    "Screen_0_Left=0\r\nScreen_0_Top=0\r\nScreen_0_Name=\r\nScreen_0_Manufacturer=\r\n"
    "Screen_0_Model=\r\nScreen_0_Serial=\r\n"
    "Screen_1_Left=-1280\r\nScreen_1_Top=-200\r\nScreen_1_Name=\r\nScreen_1_Manufacturer=\r\n"
    "Screen_1_Model=\r\nScreen_1_Serial=\r\nScreen_Identities=2\r\n";

// panelOnOneMonitor passes only when every counted placement file agrees on its Position Monitor.
// A missing key counts as a value of its own: two missing keys agree, but missing beside 0 does
// not. File extension, section and key are matched in any case.
TEST(SendTo, OneMonitorCheckOverThePlacementFiles) {
  const struct {
    std::string what;
    std::vector<std::pair<std::string, std::string>> files;
    bool passes;
  } cases[] = {
      {"differing values",
       {{"A1.ini", "[Position]\r\nMonitor=0\r\n"}, {"B1.ini", "[Position]\r\nMonitor=1\r\n"}},
       false},
      {"a missing key beside 0",
       {{"A1.ini", "[Position]\r\nMonitor=0\r\n"}, {"B1.ini", "[Position]\r\nX=5\r\n"}},
       false},
      {"two missing keys", {{"A1.ini", "[Size]\r\nScaleSize=1\r\n"}, {"B1.ini", ""}}, true},
      {"equal values",
       {{"A1.ini", "[Position]\r\nMonitor=1\r\n"}, {"B1.INI", "[position]\r\nmonitor=1\r\n"}},
       true},
      {"only the panel file", {}, true},
      {"panel and background files never count",
       {{"A1.ini", "[Position]\r\nMonitor=1\r\n"}, {"SCRIMLAY.ini", "[Position]\r\nMonitor=0\r\n"}},
       true},
  };
  for (const auto& k : cases) {
    SendToFixture f;
    // The panel file's own Monitor=0 would disagree with the Monitor=1 files in the passing cases,
    // which shows the panel file is not counted.
    f.file("Cessna.ini", "[Config]\r\nPanelMonitor=0\r\n[Position]\r\nMonitor=0\r\n");
    for (const auto& [name, bytes] : k.files) f.file(name, bytes);
    EXPECT_EQ(panelOnOneMonitor(f.dataFolder(), "Cessna"), k.passes) << k.what;
    if (!k.passes) {
      f.ui.expectMessage("The panel spreads accross multiple monitors. Cannot use this function!");
      f.m->execute("aSendToMonitor");
      // On a failed check the command shows the message and writes nothing; every failing case has
      // at least one file, so files[0] exists.
      EXPECT_EQ(f.read("A1.ini"), k.files[0].second) << k.what;
      EXPECT_EQ(f.read("Cessna.ini"), "[Config]\r\nPanelMonitor=0\r\n[Position]\r\nMonitor=0\r\n");
    }
  }
}

// Choosing entry 1 sends everything to the second monitor, at -1280,-200 and 1280 x 1024. The
// panel file gets PanelMonitor=1 and the screen table. The background gets that monitor's number,
// size, Top and Left, and keeps SizeType. Placements get only the new Monitor, with X and Y
// unchanged, and files that are not .ini are left alone.
TEST(SendTo, WritesTheChosenMonitorEverywhereAndItsRectangleToTheBackground) {
  SendToFixture f;
  f.file("Cessna.ini", "[Config]\r\nPanelName=Cessna\r\nPanelMonitor=0\r\n");
  f.file("Scrimlay.ini",
         "[Settings]\r\nMonitor=0\r\nHeight=1080\r\nWidth=1920\r\nSizeType=1\r\n"
         "[Position]\r\nTop=0\r\nLeft=0\r\n");
  f.file("ASI1.ini", "[Position]\r\nMonitor=0\r\nX=10\r\nY=20\r\n");
  f.file("Torque2.ini", "[Position]\r\nMonitor=0\r\nX=30\r\nY=40\r\n");
  f.file("notes.txt", "left alone");
  f.chooseEntry(1);
  f.m->execute("aSendToMonitor");
  EXPECT_EQ(f.read("Cessna.ini"),
            std::string("[Config]\r\nPanelName=Cessna\r\nPanelMonitor=1\r\n") + kSendToTable);
  EXPECT_EQ(f.read("Scrimlay.ini"),
            "[Settings]\r\nMonitor=1\r\nHeight=1024\r\nWidth=1280\r\nSizeType=1\r\n"
            "[Position]\r\nTop=-200\r\nLeft=-1280\r\n");
  EXPECT_EQ(f.read("ASI1.ini"), "[Position]\r\nMonitor=1\r\nX=10\r\nY=20\r\n");
  EXPECT_EQ(f.read("Torque2.ini"), "[Position]\r\nMonitor=1\r\nX=30\r\nY=40\r\n");
  EXPECT_EQ(f.read("notes.txt"), "left alone");
  // The next start passes the new monitor, and the pointer is normal again.
  EXPECT_EQ(f.m->Panel().PanelMonitor, "1");
  EXPECT_FALSE(f.ui.busy);
  // The busy pointer was set and reset at least once each, and is off at the end.
  EXPECT_GE(f.ui.busyCalls, 2);
}

// Three attempts that must not write: a cancel, a choice of entry 2 after that monitor was
// unplugged, and a dialog left with nothing selected.
TEST(SendTo, NothingIsWrittenOnCancelOrForAMonitorThatHasGone) {
  SendToFixture f;
  const std::string panel = "[Config]\r\nPanelMonitor=0\r\n";
  const std::string placement = "[Position]\r\nMonitor=0\r\n";
  f.file("Cessna.ini", panel);
  f.file("ASI1.ini", placement);
  f.chooseEntry(1, ModalResult::Cancel);
  f.m->execute("aSendToMonitor");
  f.ui.monitorList.pop_back();  // unplugged after the count was taken
  // The dialog still offers two entries, because its list comes from the earlier count; the chosen
  // monitor is no longer present, so nothing is written.
  f.chooseEntry(1);
  f.m->execute("aSendToMonitor");
  f.ui.monitorList = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  f.chooseEntry(-1);
  f.m->execute("aSendToMonitor");
  EXPECT_EQ(f.read("Cessna.ini"), panel);
  EXPECT_EQ(f.read("ASI1.ini"), placement);
  EXPECT_EQ(f.m->Panel().PanelMonitor, "0");
}

// With no placement files, only the panel file is rewritten and no other file is created in the
// folder.
TEST(SendTo, OnlyThePanelFileGetsPanelMonitor) {
  SendToFixture f;
  f.file("Cessna.ini", "[Config]\r\nPanelMonitor=1\r\n");
  f.chooseEntry(0);
  f.m->execute("aSendToMonitor");
  EXPECT_EQ(f.read("Cessna.ini"), std::string("[Config]\r\nPanelMonitor=0\r\n") + kSendToTable);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(f.folder()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Cessna.cfg", "Cessna.ini"}));
}

}  // namespace
}  // namespace vantrel::test
