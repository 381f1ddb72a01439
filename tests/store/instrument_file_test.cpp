/*
 * Tests the instrument list text format from end to end. splitCommaText breaks a line into fields,
 * and instrumentLine and instrumentFileText write quoted CR LF lines carrying the group and
 * simulator port passed in. parseInstrumentText and readInstrumentFile read that text back into an
 * InstrumentList, and saveInstrumentFile writes a panel's file under its Panel_ folder. The
 * instrument and application helpers build every row through setCaption and setColumns, so all
 * tests start from the same six-column shape. The last tests check the list's caption order and
 * CheckInstrumentFiles, which repairs paths and ports against the catalog folder that Catalog lays
 * out.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "platform/Error.h"
#include "platform/Paths.h"
#include "store/InstrumentFile.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

namespace vantrel::test {
namespace {

using Fields = std::vector<std::string>;

// One table row: a raw line and the fields splitCommaText must return for it, in order.
struct SplitCase {
  std::string line;
  Fields fields;
};

// Readable in the test output.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.line); }

// Parameterised over SplitCase, so each line runs as its own case and is named in the output by
// the PrintTo above.
class CommaText : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommaText, SplitsAsTheFileRulesSay) {
  // The line is streamed again on failure so that the mismatch names the input it came from.
  EXPECT_EQ(splitCommaText(GetParam().line), GetParam().fields) << GetParam().line;
}

// Traced from the expectations: a doubled quote inside quotes becomes one quote, and a comma there
// stays in the field. Blanks and tabs around unquoted fields are dropped. A trailing comma adds an
// empty field, but a comma followed only by a blank adds none. Text after a closing quote starts a
// new field. An unclosed quote runs to the line's end. An empty or all-blank line gives no fields,
// and nothing after a NUL is read.
INSTANTIATE_TEST_SUITE_P(
    Table, CommaText,
    ::testing::Values(
        SplitCase{R"("ASI","47000","I_B\P@ASI.exe","Y","224.11.5.62","45000","1","1")",
                  {"ASI", "47000", "I_B\\P@ASI.exe", "Y", "224.11.5.62", "45000", "1", "1"}},
        // Hand-written: blanks after commas, unquoted fields, a tab.
        SplitCase{"  ASI, 47000,\tX ,Y,224.11.5.62,45000,1,1",
                  {"ASI", "47000", "X", "Y", "224.11.5.62", "45000", "1", "1"}},
        SplitCase{R"("Map","App","C:\My Maps\Map.exe","Y","-a,b ""q""","","","")",
                  {"Map", "App", "C:\\My Maps\\Map.exe", "Y", "-a,b \"q\"", "", "", ""}},
        // An unquoted field ends at a blank: the rest is a field of its own.
        SplitCase{"My Gauge,1", {"My", "Gauge", "1"}}, SplitCase{"a,", {"a", ""}},
        SplitCase{"a, ", {"a"}}, SplitCase{"a,,b", {"a", "", "b"}}, SplitCase{",a", {"", "a"}},
        SplitCase{R"("ab"cd,e)", {"ab", "cd", "e"}},
        SplitCase{R"("open to the end, still)", {"open to the end, still"}},
        SplitCase{R"("")", {""}}, SplitCase{"", {}}, SplitCase{" \t ", {}},
        SplitCase{std::string("a,b\0,c", 6), {"a", "b"}}, SplitCase{"Höhe,\"Ä\"", {"Höhe", "Ä"}}));

// Builds an instrument row. setColumns takes the six fields after the caption in file order: port,
// path, group, simulator port, then the last two. The group and port given here are therefore the
// row's own, and writing replaces them.
InstrumentRow instrument(const std::string& caption, const std::string& port,
                         const std::string& path, bool checked = true) {
  InstrumentRow r;
  r.Checked = checked;
  r.setCaption(caption);
  r.setColumns({port, path, "239.1.1.1", "49000", "2", "3"});
  return r;
}

// Builds an application row. The port column "App" marks it for isApplication, and the parameters
// sit where an instrument keeps its group. Writing keeps them, along with the empty columns,
// instead of putting the settings there.
InstrumentRow application(const std::string& caption, const std::string& path,
                          const std::string& params, bool checked) {
  InstrumentRow r;
  r.Checked = checked;
  r.setCaption(caption);
  r.setColumns({"App", path, params, "", "", ""});
  return r;
}

// Writing sorts by caption without regard to case and quotes every field, doubling inner quotes.
// It ends each line with CR LF, writes Y or N for Checked, and puts the given group and port into
// instrument rows only.
TEST(InstrumentFile, WritesSortedQuotedLinesWithTheSettingsInForceAndReadsThemBack) {
  InstrumentList list;
  list.add(instrument("Zulu", "47000", "Instruments_Brantic\\P@Zulu.exe"));
  list.add(application("alpha", "C:\\Maps\\alpha.exe", "-a,b \"x\"", true));
  list.add(instrument("Bravo", "47010", "Instruments_Brantic\\P@B.exe", false));

  const std::string expected =
      "\"alpha\",\"App\",\"C:\\Maps\\alpha.exe\",\"Y\",\"-a,b \"\"x\"\"\",\"\",\"\",\"\"\r\n"
      "\"Bravo\",\"47010\",\"Instruments_Brantic\\P@B.exe\",\"N\",\"224.11.5.62\",\"45000\",\"2\","
      "\"3\"\r\n"
      "\"Zulu\",\"47000\",\"Instruments_Brantic\\P@Zulu.exe\",\"Y\",\"224.11.5.62\",\"45000\","
      "\"2\",\"3\"\r\n";
  const std::string text = instrumentFileText(list, "224.11.5.62", "45000");
  EXPECT_EQ(text, expected);

  InstrumentList back;
  // An empty string from the parser means no fault; the file name given only shows up in fault
  // messages.
  ASSERT_EQ(parseInstrumentText(text, "x.cfg", back), "");
  ASSERT_EQ(back.size(), 3u);
  // Row 0 is the application: its parameters come back with the comma kept and the quotes
  // undoubled.
  EXPECT_EQ(back.rows()[0].parameters(), "-a,b \"x\"");
  EXPECT_FALSE(back.rows()[1].Checked);
  // The loaded columns show the settings that were written, not the row's old ones.
  EXPECT_EQ(back.rows()[2].group(), "224.11.5.62");
  EXPECT_EQ(back.rows()[2].flightSimPort(), "45000");
  // The text written from the list that was read back equals the first text byte for byte.
  EXPECT_EQ(instrumentFileText(back, "224.11.5.62", "45000"), expected);
}

// Hand-written forms read as their quoted forms: unquoted fields padded with blanks, a lowercase
// y, LF and lone CR line ends, a ninth field, and a last line with no line end at all.
TEST(InstrumentFile, HandWrittenLinesReadLikeTheirQuotedForm) {
  const std::string text =
      "ASI, 47000, Instruments_B\\ASI.exe, y, 1.2.3.4, 45000, 1, 1\n"
      "\"HSI\",\"47001\",\"Instruments_B\\HSI.exe\",\"Y\",\"1.2.3.4\",\"45000\",\"1\",\"2\","
      "\"extra\"\r"
      "Map,App,/usr/bin/map,Y,,,,";
  InstrumentList list;
  ASSERT_EQ(parseInstrumentText(text, "x.cfg", list), "");
  ASSERT_EQ(list.size(), 3u);
  const auto& asi = list.rows()[0];
  EXPECT_EQ(asi.caption(), "ASI");
  EXPECT_FALSE(asi.Checked) << "only an exact Y checks a row";
  EXPECT_EQ(asi.columns(), (std::array<std::string, 6>{"47000", "Instruments_B\\ASI.exe", "1.2.3.4",
                                                       "45000", "1", "1"}));
  EXPECT_TRUE(list.rows()[1].Checked);
  // instNo is the eighth field; the ninth field "extra" on the HSI line does not shift it.
  EXPECT_EQ(list.rows()[1].instNo(), "2");
  EXPECT_TRUE(list.rows()[2].isApplication());
  EXPECT_EQ(instrumentLine(asi, "g", "p"),
            R"("ASI","47000","Instruments_B\ASI.exe","N","g","p","1","1")");
}

// A line with fewer than eight fields stops the read. Rows before it stay in the list, and the
// message names the file and the 1-based line. An empty line counts as such a line, and
// "a,b,c,d,e,f," holds only seven fields.
TEST(InstrumentFile, ShortLinesAndMissingFilesAreReportedWithTheirPlace) {
  struct Case {
    std::string text;
    std::size_t rowsRead;
    std::string problem;
  };
  const std::string good = R"("A","1","p","Y","g","p","1","1")";
  for (const Case& c :
       {Case{good + "\r\n" + good + "\r\n\"B\",\"1\"\r\n" + good, 2, "line 3"},
        Case{good + "\r\n\r\n" + good + "\r\n", 1, "line 2"}, Case{"a,b,c,d,e,f,", 0, "line 1"}}) {
    InstrumentList list;
    const std::string problem = parseInstrumentText(c.text, "/d/Panel_A/A.cfg", list);
    EXPECT_EQ(problem, "Instrument list file /d/Panel_A/A.cfg is damaged: " + c.problem +
                           " holds fewer than eight fields");
    EXPECT_EQ(list.size(), c.rowsRead);
  }
  // An empty file is an empty list; a missing one is a fault.
  TempDir dir;
  const std::string empty = dir.write("A.cfg", "");
  InstrumentList list;
  EXPECT_EQ(readInstrumentFile(empty, list), "");
  EXPECT_TRUE(list.empty());
  // B.cfg is never written, so the read reports it missing instead of returning an empty list.
  const std::string gone = (dir.path() / "B.cfg").string();
  EXPECT_EQ(readInstrumentFile(gone, list), "Instrument list file " + gone + " is missing");
}

// A caption byte that is not valid UTF-8 makes the line read as Windows code-page text, and the
// caption comes back as the UTF-8 "Höhe".
TEST(InstrumentFile, ReadsTextMadeInTheWindowsCodePage) {
  TempDir dir;
  const std::string path =
      dir.write("A.cfg", "\"H\xF6he\",\"47000\",\"p\",\"Y\",\"g\",\"p\",\"1\",\"1\"\r\n");
  InstrumentList list;
  ASSERT_EQ(readInstrumentFile(path, list), "");
  EXPECT_EQ(list.rows()[0].caption(), "Höhe");
}

// Decoding is done line by line: the UTF-8 line keeps its bytes while the next line, in the code
// page, is converted. The byte-order mark before the first line does not become part of its
// caption.
TEST(InstrumentFile, EachLineIsDecodedOnItsOwnAndAByteOrderMarkIsSkipped) {
  TempDir dir;
  const std::string path =
      dir.write("A.cfg",
                "\xEF\xBB\xBF\"Caf\xC3\xA9\",\"47000\",\"p\",\"Y\",\"g\",\"p\",\"1\",\"1\"\r\n"
                "\"H\xF6he\",\"47001\",\"p\",\"Y\",\"g\",\"p\",\"1\",\"1\"\r\n");
  InstrumentList list;
  ASSERT_EQ(readInstrumentFile(path, list), "");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.rows()[0].caption(), "Caf\xC3\xA9");
  EXPECT_EQ(list.rows()[1].caption(), "H\xC3\xB6he");
}

// After a save and a read, CR and LF inside a field become one blank each, and the text after a
// NUL is lost. Each row still takes exactly one line.
TEST(InstrumentFile, LineBreakOrNulInAFieldStillReadsBack) {
  TempDir dir;
  InstrumentList list;
  list.add(instrument("Two\r\nLines", "47000", "Instruments_B\\ASI.exe"));
  list.add(application("Map", "/usr/bin/map", std::string("-a\nb\0c", 6), true));
  saveInstrumentFile(dir.str(), "A", list, "g", "p");
  InstrumentList back;
  // saveInstrumentFile puts the list at Panel_<name>/<name>.cfg under the folder it is given.
  ASSERT_EQ(readInstrumentFile(dir.file("Panel_A/A.cfg"), back), "");
  ASSERT_EQ(back.size(), 2u);
  // Rows come back sorted, so Map comes before "Two  Lines" and the application is row 0.
  EXPECT_EQ(back.rows()[0].parameters(), "-a b");
  EXPECT_EQ(back.rows()[1].caption(), "Two  Lines");
  EXPECT_EQ(back.rows()[1].pathName(), "Instruments_B\\ASI.exe");
}

TEST(InstrumentFile, SaveCreatesThePanelFolderButNeverTheDataFolder) {
  TempDir home;
  const std::string data = (home.path() / "Data").string();
  InstrumentList list;
  list.add(instrument("ASI", "47000", "p"));

  // An empty name writes nothing at all.
  saveInstrumentFile(data, "", list, "g", "p");
  EXPECT_FALSE(std::filesystem::exists(data));

  try {
    // The data folder does not exist yet, so the save throws Error naming the target path and
    // creates nothing on the way.
    saveInstrumentFile(data, "A", list, "g", "p");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Unable to write to " + joinPath(joinPath(data, "Panel_A"), "A.cfg"));
  }
  EXPECT_FALSE(std::filesystem::exists(data));

  // Once the data folder exists, the save makes the Panel_A folder itself.
  std::filesystem::create_directory(data);
  saveInstrumentFile(data, "A", list, "g", "p");
  EXPECT_EQ(home.read("Data/Panel_A/A.cfg"), R"("ASI","47000","p","Y","g","p","2","3")"
                                             "\r\n");
  // Saving again replaces the file whole and leaves nothing else behind.
  list.clear();
  saveInstrumentFile(data, "A", list, "g", "p");
  EXPECT_EQ(home.read("Data/Panel_A/A.cfg"), "");
  // Only A.cfg is left in Panel_A: no temporary file remains beside it.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(data + "/Panel_A"))
    ++entries;
  EXPECT_EQ(entries, 1u);
}

// A list file the owner may only read makes the save throw and keeps the old bytes; full
// permissions are given back at the end.
TEST(InstrumentFile, ReadOnlyListIsNotReplaced) {
  TempDir home;
  const std::string old = R"("Old","47000","p","Y","g","p","1","1")"
                          "\r\n";
  const std::string path = home.write("Panel_A/A.cfg", old);
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  InstrumentList list;
  list.add(instrument("ASI", "47000", "p"));
  try {
    saveInstrumentFile(home.str(), "A", list, "g", "p");
    ADD_FAILURE() << "read-only list replaced";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Unable to write to " + joinPath(joinPath(home.str(), "Panel_A"), "A.cfg"));
  }
  EXPECT_EQ(home.read("Panel_A/A.cfg"), old);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

TEST(InstrumentFile, SaveThatCannotReplaceTheFileKeepsTheOldOne) {
  TempDir home;
  // The list file's place is taken by a folder holding a file: the rename must fail.
  home.write("Panel_A/A.cfg/keep", "old");
  InstrumentList list;
  list.add(instrument("ASI", "47000", "p"));
  // The save throws Error and the folder standing in the file's place keeps its content.
  EXPECT_THROW(saveInstrumentFile(home.str(), "A", list, "g", "p"), Error);
  EXPECT_EQ(home.read("Panel_A/A.cfg/keep"), "old");
}

// Captions sort without regard to case, and add returns the index the new row took.
TEST(InstrumentList, SortsCaptionsByWordOrderWhateverTheOrderAdded) {
  InstrumentList list;
  for (const char* c : {"Zulu", "alpha", "Bravo"}) list.add(instrument(c, "1", "p"));
  std::vector<std::string> order;
  for (const auto& r : list.rows()) order.push_back(r.caption());
  EXPECT_EQ(order, (std::vector<std::string>{"alpha", "Bravo", "Zulu"}));
  // An equal caption goes after the rows that have it; the index named is the new row's.
  for (const char* path : {"q", "r"}) {
    const std::size_t at = list.add(instrument("Bravo", "1", path));
    EXPECT_EQ(list.rows().at(at).pathName(), path);
    // alpha, Bravo and Zulu sit at 0 to 2, so the first extra Bravo lands at 2, after the existing
    // one, and the second at 3, after both.
    EXPECT_EQ(at, path[0] == 'q' ? 2u : 3u);
  }
  // setCaption sorts again: alpha renamed to Zz moves to index 4, the end of five rows.
  list.setCaption(0, "Zz");
  EXPECT_EQ(list.rows()[4].caption(), "Zz");
}

// Reading sorts once at the end; the order must be the one the list had when every row
// read was added and sorted on its own, equal captions in the order of the file.
TEST(InstrumentFile, ReadingSortsOnceIntoTheOrderOfAddingRowByRow) {
  // Captions that differ only by case, by accent, by digits, by a leading blank or a hyphen, with
  // an empty caption and repeats, so ties and near-ties meet often.
  const std::vector<std::string> captions = {"ASI",
                                             "asi",
                                             "ASI",
                                             "Altimeter",
                                             "\xC3\x89"
                                             "cho",
                                             "Echo",
                                             "echo",
                                             "ASI 2",
                                             "ASI 10",
                                             "",
                                             "Zulu",
                                             " ASI",
                                             "A-SI",
                                             "asi",
                                             "Map"};
  std::vector<InstrumentRow> file;
  // Shuffled with a fixed step so equal captions meet in many places; the path tells equal
  // rows apart.
  for (std::size_t i = 0; i < 600; ++i) {
    InstrumentRow r = instrument(captions[(i * 7 + i / 13) % captions.size()], "47000",
                                 "p" + std::to_string(i), i % 3 != 0);
    if (i % 11 == 0) r = application(r.caption(), r.pathName(), "-x", r.Checked);
    file.push_back(r);
  }
  // Lengths 0, 1, 15 and all 600 rows cover the empty list, a single row and a partial run of the
  // same rows.
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{15}, file.size()}) {
    const std::vector<InstrumentRow> rows(file.begin(),
                                          file.begin() + static_cast<std::ptrdiff_t>(count));
    InstrumentList byRow;
    std::string text;
    for (const InstrumentRow& r : rows) {
      byRow.add(r);
      // Each row is written with its own group and port, so whole column sets can be compared
      // after the read.
      text += instrumentLine(r, r.group(), r.flightSimPort()) + "\r\n";
    }
    InstrumentList read;
    ASSERT_EQ(parseInstrumentText(text, "A.cfg", read), "");
    ASSERT_EQ(read.size(), byRow.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
      const InstrumentRow& a = read.rows()[i];
      const InstrumentRow& b = byRow.rows()[i];
      EXPECT_EQ(a.caption(), b.caption()) << "row " << i << " of " << count;
      EXPECT_EQ(a.columns(), b.columns()) << "row " << i << " of " << count;
      EXPECT_EQ(a.Checked, b.Checked) << "row " << i << " of " << count;
    }
  }
}

// A catalog beside the program: Brantic lost its ASI, which now lives in Halvery.
struct Catalog {
  TempDir app;
  std::string appPath;
  Catalog() {
    app.write("Instruments_Brantic/P@HSI.exe", "x");
    app.write("Instruments_Halvery/P@ASI.exe", "x");
    app.write("Instruments_Halvery/P@VSI.exe/inner", "a folder, not a file");
    appPath = app.str() + "/";
  }
};

// ASI is missing under Brantic but present under Halvery, so its path is rewritten. HSI keeps its
// path. VSI, found nowhere as a file, keeps its path and raises exactly one error message. The
// application row's path is not checked.
TEST(CheckInstrumentFiles, FindsMovedInstrumentsAndReportsMissingOnes) {
  Catalog cat;
  InstrumentList list;
  list.add(instrument("ASI", "47000", "Instruments_Brantic\\P@ASI.exe"));
  list.add(instrument("HSI", "47000", "Instruments_Brantic\\P@HSI.exe"));
  list.add(instrument("VSI", "47000", "Instruments_Brantic\\P@VSI.exe"));
  list.add(application("Map", "/nowhere/map", "", true));
  ScriptedUi ui;
  ui.expectMessage("Missing instrument file for VSI\n\rDid you install all instument add-ons?");
  CheckInstrumentFiles(cat.appPath, list, ui);
  EXPECT_EQ(list.rows()[0].pathName(), "Instruments_Halvery\\P@ASI.exe");
  EXPECT_EQ(list.rows()[1].pathName(), "Instruments_Brantic\\P@HSI.exe");
  // Map sorts before VSI, so VSI is row 3.
  EXPECT_EQ(list.rows()[3].pathName(), "Instruments_Brantic\\P@VSI.exe");
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].type, MsgType::Error);
}

// From the table: 47001, 47050 and 47099 become 47000. 47100, an empty port and a non-number stay
// as they are, and the application keeps App.
TEST(CheckInstrumentFiles, FoldsPortsAboveTheBaseIntoItAndSkipsNonNumbers) {
  Catalog cat;
  struct Case {
    std::string caption, port, expected;
  };
  const std::vector<Case> cases = {{"a", "47000", "47000"}, {"b", "47001", "47000"},
                                   {"c", "47050", "47000"}, {"d", "47099", "47000"},
                                   {"e", "47100", "47100"}, {"f", "", ""},
                                   {"g", "abc", "abc"},     {"h", "47050", "47000"}};
  InstrumentList list;
  for (const auto& c : cases)
    list.add(instrument(c.caption, c.port, "Instruments_Brantic\\P@HSI.exe"));
  list.add(application("i", "x", "", true));
  ScriptedUi ui;
  CheckInstrumentFiles(cat.appPath, list, ui);
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(list.rows()[i].port(), cases[i].expected) << cases[i].port;
  EXPECT_EQ(list.rows().back().port(), "App");
}

}  // namespace
}  // namespace vantrel::test
