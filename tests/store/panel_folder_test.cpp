/*
 * Checks three panel-folder operations against real files in a fresh TempDir. ReadPanelFile fills
 * a PanelState and the current panel name from Panel_<name>/<name>.ini. OpenPanel finds a Panel_
 * folder by exact or partial text and loads its .cfg instrument list. isValidPanelName judges
 * candidate folder names. Each case writes only the files it needs, seeds the outputs with
 * sentinel values and compares every field, so both what a call sets and what it leaves alone are
 * pinned; failure cases also check the message and how far a read got.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "platform/Error.h"
#include "store/PanelFolder.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

namespace vantrel::test {
namespace {

// One instrument-list row of eight quoted fields ending in CRLF; a successful lookup is expected
// to leave exactly one row, captioned with its first field, "ASI".
const std::string kRow = R"("ASI","47000","p","Y","g","p","1","1")"
                         "\r\n";

struct PanelFileCase {
  std::string what;
  std::string file;  // empty: no panel file at all
  std::string name, monitor;
  std::int32_t count;
  // Always four entries: with a count of 5 only the first four sizes are compared, and entries
  // past the count stay at the -1 the test seeds.
  std::array<std::int32_t, 4> widths, heights;
  bool background, bezels, lighting;
};

// Readable in the test output.
void PrintTo(const PanelFileCase& c, std::ostream* os) { *os << c.what; }

class ReadPanelFileTable : public ::testing::TestWithParam<PanelFileCase> {};

TEST_P(ReadPanelFileTable, FillsThePanelState) {
  const auto& c = GetParam();
  TempDir data;
  std::filesystem::create_directory(data.path() / "Panel_A");
  if (!c.file.empty()) data.write("Panel_A/A.ini", c.file);
  // Starts as "before" so a case shows the name was replaced; even the no-file case expects "A",
  // the folder's name.
  std::string current = "before";
  PanelState state;
  // Entries beyond the count keep what they held.
  state.Monitors.Widths = {-1, -1, -1, -1};
  state.Monitors.Heights = {-1, -1, -1, -1};
  ReadPanelFile(data.str(), "A", current, state);
  EXPECT_EQ(current, c.name);
  EXPECT_EQ(state.PanelMonitor, c.monitor);
  EXPECT_EQ(state.Monitors.Count, c.count);
  EXPECT_EQ(state.Monitors.Widths, c.widths);
  EXPECT_EQ(state.Monitors.Heights, c.heights);
  EXPECT_EQ(state.ShowBackground, c.background);
  EXPECT_EQ(state.ShowBezels, c.bezels);
  EXPECT_EQ(state.EnableLighting, c.lighting);
}

// The no-file case shows the defaults: monitor "0", one screen of size 0, background and bezels
// on, lighting off. Cases expecting these same values show input that was not taken. A
// PanelMonitor of -1 is kept as text, and with No_of_Screens=2 the Screen_2 and Screen_3 keys are
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadPanelFileTable,
    ::testing::Values(
        PanelFileCase{
            "no file", "", "A", "0", 1, {0, -1, -1, -1}, {0, -1, -1, -1}, true, true, false},
        PanelFileCase{
            "five monitors",
            "[Config]\r\nPanelName=A\r\nShowBackground=0\r\nPanelMonitor=2\r\nNo_of_Screens=5\r\n"
            "Screen_0_Height=1080\r\nScreen_0_Width=1920\r\nScreen_1_Height=1024\r\n"
            "Screen_1_Width=1280\r\nScreen_2_Height=768\r\nScreen_2_Width=1024\r\n"
            "Screen_3_Height=600\r\nScreen_3_Width=800\r\nScreen_4_Height=480\r\n"
            "Screen_4_Width=640\r\nShowBezels=0\r\nEnableLighting=1\r\n",
            "A",
            "2",
            5,
            {1920, 1280, 1024, 800},
            {1080, 1024, 768, 600},
            false,
            false,
            true},
        // The folder names the panel, whatever "PanelName" says.
        PanelFileCase{"words as flags and another name",
                      "[config]\r\npanelname=B\r\nShowBezels=false\r\nEnableLighting=true\r\n"
                      "ShowBackground=yes\r\n",
                      "A",
                      "0",
                      1,
                      {0, -1, -1, -1},
                      {0, -1, -1, -1},
                      true,
                      true,
                      false},
        PanelFileCase{"a name and a monitor leading elsewhere",
                      "[Config]\r\nPanelName=..\\..\\x\r\nPanelMonitor=0\" \"-x\r\n",
                      "A",
                      "0",
                      1,
                      {0, -1, -1, -1},
                      {0, -1, -1, -1},
                      true,
                      true,
                      false},
        PanelFileCase{"a monitor before the first",
                      "[Config]\r\nPanelMonitor=-1\r\n",
                      "A",
                      "-1",
                      1,
                      {0, -1, -1, -1},
                      {0, -1, -1, -1},
                      true,
                      true,
                      false},
        PanelFileCase{
            "saved on four, then on two",
            "[Config]\r\nNo_of_Screens=2\r\nScreen_0_Height=1\r\nScreen_0_Width=2\r\n"
            "Screen_1_Height=3\r\nScreen_1_Width=4\r\nScreen_2_Height=5\r\nScreen_2_Width=6\r\n"
            "Screen_3_Height=7\r\nScreen_3_Width=8\r\n",
            "A",
            "0",
            2,
            {2, 4, -1, -1},
            {1, 3, -1, -1},
            true,
            true,
            false}),
    [](const auto& testCase) {
      // Builds the test name from the description, turning every character that is not a letter or
      // digit into '_', so "no file" becomes "no_file"; the unsigned char cast keeps isalnum
      // defined for bytes above 127.
      std::string n;
      for (char ch : testCase.param.what)
        n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

// The read stops at the unreadable No_of_Screens: the name and monitor read before it are taken,
// while the monitors, ShowBezels and EnableLighting keep their earlier values.
TEST(ReadPanelFile, BadScreenCountStopsAfterNameAndMonitorWereTaken) {
  TempDir data;
  data.write("Panel_A/A.ini",
             "[Config]\r\nPanelName=A2\r\nPanelMonitor=1\r\nNo_of_Screens=abc\r\nShowBezels=0\r\n");
  std::string current = "Old";
  PanelState state;
  state.Monitors = {3, {1, 2, 3, 4}, {5, 6, 7, 8}};
  state.EnableLighting = true;
  try {
    ReadPanelFile(data.str(), "A", current, state);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "'abc' is not a valid integer value");
  }
  EXPECT_EQ(current, "A");
  EXPECT_EQ(state.PanelMonitor, "1");
  EXPECT_EQ(state.Monitors.Count, 3);
  EXPECT_EQ(state.Monitors.Widths[2], 3);
  // Still true although the file says ShowBezels=0: that key comes after the bad count and is
  // never reached.
  EXPECT_TRUE(state.ShowBezels);
  EXPECT_TRUE(state.EnableLighting);

  // An empty name reads nothing.
  ReadPanelFile(data.str(), "", current, state);
  // An empty panel name reads nothing and throws nothing, even with the bad file in place.
  EXPECT_EQ(current, "A");
}

struct Lookup {
  std::string text;
  bool partial;
  bool found;
  std::string foundName;
};

void PrintTo(const Lookup& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.text) << (c.partial ? ", partial" : ", exact");
}

class OpenPanelLookup : public ::testing::TestWithParam<Lookup> {};

// The folder holds two real panels, a plain file named like a panel, a folder without the Panel_
// prefix and, except on Windows, a Panel_ link to that folder.
TEST_P(OpenPanelLookup, FindsTheFolderAndItsList) {
  const auto& c = GetParam();
  TempDir data;
  data.write("Panel_Cessna 172/Cessna 172.cfg", kRow);
  data.write("Panel_MyPanel_2/MyPanel_2.cfg", kRow);
  data.write("Panel_Baron.txt", "a file, not a folder");
  std::filesystem::create_directory(data.path() / "Elsewhere");
  data.write("Elsewhere/Elsewhere.cfg", kRow);
#ifndef _WIN32  // a link needs a right Windows users lack by default
  std::filesystem::create_directory_symlink(data.path() / "Elsewhere",
                                            data.path() / "Panel_Linked");
#endif

  // The list starts with one row captioned "old": a failed lookup must leave it, a successful one
  // must replace it with the single kRow row.
  InstrumentList list;
  InstrumentRow old;
  old.setCaption("old");
  list.add(old);
  ScriptedUi ui;
  std::string found = "untouched";
  EXPECT_EQ(OpenPanel(data.str(), list, ui, c.text, false, c.partial, found), c.found);
  EXPECT_EQ(found, c.found ? c.foundName : "untouched");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.rows()[0].caption(), c.found ? "ASI" : "old");
}

// Partial matching is case-sensitive and sees the whole folder name, prefix included: "Panel_C"
// and "_2" match, "cessna" and "" do not; a plain file or a linked folder never counts, and an
// exact lookup needs the full name after the prefix.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenPanelLookup,
    ::testing::Values(Lookup{"Cessna", true, true, "Cessna 172"}, Lookup{"cessna", true, false, ""},
                      Lookup{"", true, false, ""}, Lookup{"Panel_C", true, true, "Cessna 172"},
                      Lookup{"_2", true, true, "MyPanel_2"}, Lookup{"Baron", true, false, ""},
                      Lookup{"Linked", true, false, ""},
                      Lookup{"Cessna 172", false, true, "Cessna 172"},
                      Lookup{"Cessna", false, false, ""}));

// The argument after the text asks for the missing-panel message: silent when false, reported when
// true, for exact and partial lookups alike.
TEST(OpenPanel, MissingPanelIsReportedOnlyWhenAsked) {
  TempDir data;
  InstrumentList list;
  std::string found;
  ScriptedUi ui;
  EXPECT_FALSE(OpenPanel(data.str(), list, ui, "X", false, false, found));
  ui.expectMessage("Panel X configuration is missing! - Create Panel again");
  EXPECT_FALSE(OpenPanel(data.str(), list, ui, "X", true, false, found));
  ui.expectMessage("Panel cessna configuration is missing! - Create Panel again");
  EXPECT_FALSE(OpenPanel(data.str(), list, ui, "cessna", true, true, found));
}

// A panel folder with no list file, or a list whose second line holds two fields, makes OpenPanel
// fail, empty the list and report the file's path.
TEST(OpenPanel, MissingOrDamagedListFailsWithAnEmptyList) {
  TempDir data;
  std::filesystem::create_directory(data.path() / "Panel_Gone");
  data.write("Panel_Bad/Bad.cfg", kRow + "\"B\",\"47000\"\r\n");
  for (const std::string name : {"Gone", "Bad"}) {
    InstrumentList list;
    InstrumentRow old;
    list.add(old);
    ScriptedUi ui;
    const std::string path = data.str() + "/Panel_" + name + "/" + name + ".cfg";
    ui.expectMessage(name == "Gone" ? "Instrument list file " + path + " is missing"
                                    : "Instrument list file " + path +
                                          " is damaged: line 2 holds fewer than eight fields");
    std::string found;
    // Reported even on a silent lookup: the panel exists, its list is broken.
    EXPECT_FALSE(OpenPanel(data.str(), list, ui, name, false, name == "Bad", found));
    EXPECT_TRUE(list.empty());
  }
}

// Refuses empty, "." and "..", path and drive separators, wildcards, quotes, angle brackets,
// pipes, control characters, and a trailing space or dot.
TEST(PanelName, RefusesWhatAFolderNameCannotHold) {
  for (const std::string& bad :
       std::vector<std::string>{"", ".", "..", "a\\b", "a/b", "a:b", "a*", "a?", "a\"b", "a<b",
                                "a>b", "a|b", "a\tb", std::string("a\x01"), "a ", "a."})
    EXPECT_FALSE(isValidPanelName(bad)) << bad;
  for (const std::string good : {"A", "Cessna 172", " lead", "a.b", "Höhe", "[New]"})
    EXPECT_TRUE(isValidPanelName(good)) << good;
}

}  // namespace
}  // namespace vantrel::test
