#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "store/InstrumentFile.h"
#include "support/TempDir.h"

namespace vantrel::test {
namespace {

using Fields = std::array<std::string, InstrumentRow::kFieldCount>;

struct RowCase {
  const char* what;
  bool checked;
  Fields fields;  // caption, port, path, group, simulator port, size, number
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.what; }

InstrumentRow makeRow(const RowCase& c) {
  const Fields& f = c.fields;
  return InstrumentRow(c.checked, f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
}

void expectFields(const InstrumentRow& row, const Fields& f) {
  EXPECT_EQ(row.caption(), f[0]);
  EXPECT_EQ(row.port(), f[1]);
  EXPECT_EQ(row.pathName(), f[2]);
  EXPECT_EQ(row.group(), f[3]);
  EXPECT_EQ(row.flightSimPort(), f[4]);
  EXPECT_EQ(row.size(), f[5]);
  EXPECT_EQ(row.instNo(), f[6]);
}

// Lengths are kept seven bits a byte: the lengths on either side of one more byte.
const std::string k127(127, 'a'), k128(128, 'b'), k16383(16383, 'c'), k16384(16384, 'd');

class RowFields : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowFields, KeepEveryFieldThroughCopiesMovesAndSetters) {
  const RowCase& c = GetParam();
  const InstrumentRow row = makeRow(c);
  EXPECT_EQ(row.Checked, c.checked);
  expectFields(row, c.fields);

  InstrumentRow copy = row;
  InstrumentRow moved = std::move(copy);
  expectFields(moved, c.fields);
  EXPECT_EQ(moved, row);

  // Each field set on its own leaves the other six as they were, and the original alone.
  for (std::size_t i = 0; i < InstrumentRow::kFieldCount; ++i) {
    InstrumentRow changed = row;
    Fields want = c.fields;
    want[i] = "x" + want[i];
    changed.setField(i, want[i]);
    expectFields(changed, want);
    changed.setField(i, "");
    want[i].clear();
    expectFields(changed, want);
  }
  expectFields(row, c.fields);
}

TEST_P(RowFields, WriteAndReadBackByteForByte) {
  const RowCase& c = GetParam();
  TempDir dir;
  InstrumentList list;
  // The group and simulator port in force are written for an instrument row.
  list.add(makeRow(c));
  saveInstrumentFile(dir.str(), "P", list, c.fields[3], c.fields[4]);
  const std::string path = instrumentFilePath(dir.str(), "P");
  const std::string written = dir.read("Panel_P/P.cfg");

  InstrumentList back;
  ASSERT_EQ(readInstrumentFile(path, back), "");
  ASSERT_EQ(back.size(), 1u);
  const InstrumentRow& got = back.rows()[0];
  EXPECT_EQ(got.Checked, c.checked);
  EXPECT_EQ(got.caption(), c.fields[0]);
  EXPECT_EQ(got.pathName(), c.fields[2]);
  if (!got.isApplication()) {
    EXPECT_EQ(got, makeRow(c));
  }

  saveInstrumentFile(dir.str(), "P", back, c.fields[3], c.fields[4]);
  EXPECT_EQ(dir.read("Panel_P/P.cfg"), written);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RowFields,
    ::testing::Values(
        RowCase{"every field empty", false, {}},
        RowCase{"only the last field", true, {"", "", "", "", "", "", "7"}},
        RowCase{"only the caption", true, {"ASI", "", "", "", "", "", ""}},
        RowCase{"usual",
                true,
                {"ASI", "47000", "Instruments_B\\P@ASI.exe", "224.11.5.62", "45000", "1", "1"}},
        RowCase{"non-ASCII caption and path",
                false,
                {"Caf\xC3\xA9 \xE2\x80\x94 \xC3\x85", "47000", "Instruments_\xC3\x85\\\xC3\xB8.exe",
                 "224.11.5.62", "45000", "1,5", "2"}},
        RowCase{"an application", true, {"Map", "App", "C:\\Maps\\m.exe", "-a \"b\"", "", "", ""}},
        RowCase{"lengths at one and two bytes' limits",
                true,
                {k127, k128, k16383, k16384, "45000", k128, k127}},
        RowCase{"long caption, empty rest", false, {k16384, "", "", "", "", "", ""}}));

TEST(RowSetters, TakeTheRowsOwnTextAndAWholeColumnSet) {
  InstrumentRow row(true, "Airspeed", "47000", "Instruments_B\\P@ASI.exe", "224.11.5.62", "45000",
                    "1", "3");
  // A setter given a view of the row's own text, which the new block replaces.
  row.setPathName(row.pathName().substr(14));
  row.setCaption(row.caption());
  row.setGroup(row.caption());
  expectFields(row, {"Airspeed", "47000", "P@ASI.exe", "Airspeed", "45000", "1", "3"});
  row.setColumns({"App", "tool", "", "", "", ""});
  expectFields(row, {"Airspeed", "App", "tool", "", "", "", ""});
  EXPECT_TRUE(row.isApplication());
  // Joined into a message, a field reads as its text.
  EXPECT_EQ("Missing " + row.caption() + "!", "Missing Airspeed!");
}

std::string listLine(const std::string& caption) {
  return "\"" + caption + R"(","47000","I\P@A.exe","Y","224.1.1.1","45000","1","1")";
}

struct PieceCase {
  const char* what;
  std::string bom;
  std::string end;  // the line end
  long shift;       // where the line end starts, against the end of the reader's 16 KiB piece
};

void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.what << " at " << c.shift; }

class ListPieces : public ::testing::TestWithParam<PieceCase> {};

// The file is read a piece at a time: lines, line ends and a byte-order mark that cross
// from one piece to the next give the rows and the faults the whole text gives.
TEST_P(ListPieces, GiveTheRowsOfTheWholeText) {
  const PieceCase& c = GetParam();
  constexpr long kPiece = 16 * 1024;
  std::string text;
  int n = 0;
  while (static_cast<long>(c.bom.size() + text.size()) + 400 < kPiece)
    text += listLine("Row " + std::to_string(n++)) + c.end;
  // A line whose end starts shift bytes from the piece's end.
  const long at = static_cast<long>(c.bom.size() + text.size());
  const std::string base = listLine("");
  const long captionLength = kPiece + c.shift - at - static_cast<long>(base.size());
  ASSERT_GT(captionLength, 0);
  text += listLine(std::string(static_cast<std::size_t>(captionLength), 'z')) + c.end;
  for (int i = 0; i < 3; ++i) text += listLine("Tail " + std::to_string(i)) + c.end;

  for (const std::string& last : {std::string(), c.end + c.end + listLine("After")}) {
    TempDir dir;
    const std::string path = dir.write("list.cfg", c.bom + text + last);
    InstrumentList pieces, whole;
    EXPECT_EQ(readInstrumentFile(path, pieces), parseInstrumentText(text + last, path, whole));
    EXPECT_EQ(pieces.rows(), whole.rows());
    EXPECT_EQ(pieces.size(), static_cast<std::size_t>(n + 4));
  }
}

std::vector<PieceCase> pieceCases() {
  std::vector<PieceCase> cases;
  for (const long shift : {-3L, -2L, -1L, 0L, 1L, 2L}) {
    cases.push_back({"CR LF", "", "\r\n", shift});
    cases.push_back({"LF", "", "\n", shift});
    cases.push_back({"lone CR", "", "\r", shift});
    cases.push_back({"CR LF after a byte-order mark", "\xEF\xBB\xBF", "\r\n", shift});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, ListPieces, ::testing::ValuesIn(pieceCases()));

}  // namespace
}  // namespace vantrel::test
