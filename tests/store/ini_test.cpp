/*
 * Tests IniFile, which reads and writes INI text files, and IniEdit, which gathers several writes
 * and applies them on commit. Writes are checked as exact file bytes: only the key's line changes
 * or one line is added, and line endings, byte order mark and untouched bytes stay, with no
 * temporary file left. Reads cover padding, quotes, case folding, per-line encoding, first section
 * and key of a name, NUL ends and length cuts. Integer and flag tests pin parseProfileInteger and
 * the three FlagStyle spellings, and failed writes must throw Error and leave the file unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>

#include "support/TempDir.h"
#include "platform/Error.h"
#include "store/IniFile.h"

namespace vantrel {
namespace {

using test::TempDir;

// One single-key write: the file's bytes before it (or none), the key written, and the exact bytes
// expected after.
struct WriteCase {
  const char* name;
  std::optional<std::string> before;  // nullopt: no file yet
  std::string section, key, value;
  std::string after;
};

// Readable in the test output.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class IniWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniWrite, ChangesOnlyTheKeyLine) {
  const WriteCase& c = GetParam();
  TempDir dir;
  if (c.before) dir.write("f.ini", *c.before);
  IniFile ini(dir.file("f.ini"));
  // One write per case; the whole file is compared, so any stray byte change fails.
  ini.writeString(c.section, c.key, c.value);
  EXPECT_EQ(dir.read("f.ini"), c.after);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"f.ini"});  // no temporary file left
}

// Lines the write does not touch keep their bytes; the new line is in the ANSI code page on
// Windows (Windows-1252 where the tests run), UTF-8 elsewhere.
#ifdef _WIN32
const char* const kMixedEncodingsWritten =
    "[S]\nA=Caf\xC3\xA9\nB=No\xEBl\n[T]\nC=\xC3\xA9t\xC3\xA9\n";
#else
// Only the B line differs between platforms; the A and C lines keep their bytes in both.
const char* const kMixedEncodingsWritten =
    "[S]\nA=Caf\xC3\xA9\nB=No\xC3\xABl\n[T]\nC=\xC3\xA9t\xC3\xA9\n";
#endif

// A replaced line is written as key=value, with the key in the caller's case and no padding. A new
// key goes after the section's last key, ahead of blank lines, and a new line copies the ending of
// the line before it. New or empty files get CR LF. In a value, CR LF becomes two spaces and LF
// one, so a\r\n[T]\nX=1 is written as a  [T] X=1. A value ends at its first NUL.
INSTANTIATE_TEST_SUITE_P(
    Files, IniWrite,
    ::testing::Values(
        WriteCase{"ReplaceInPlaceKeepsTheRest",
                  "; settings\n[Config]\nA=1\n\nOther = x ; keep\n[Next]\nA=2\n", "config", "a",
                  "9", "; settings\n[Config]\na=9\n\nOther = x ; keep\n[Next]\nA=2\n"},
        WriteCase{"AppendBeforeBlankLinesOfNextSection", "[Config]\r\nA=1\r\n\r\n[Next]\r\nB=2\r\n",
                  "Config", "C", "3", "[Config]\r\nA=1\r\nC=3\r\n\r\n[Next]\r\nB=2\r\n"},
        WriteCase{"NewSectionAfterLastLineWithoutBreak", "[Config]\nA=1", "Other", "K", "v",
                  "[Config]\nA=1\n[Other]\nK=v\n"},
        WriteCase{"NewFileUsesCrLf", std::nullopt, "Config", "K", "v", "[Config]\r\nK=v\r\n"},
        WriteCase{"EmptyFileUsesCrLf", "", "Config", "K", "v", "[Config]\r\nK=v\r\n"},
        WriteCase{"ReplacedLineKeepsItsOwnEnding", "[S]\r\nK=1\nJ=2\r\n", "S", "K", "5",
                  "[S]\r\nK=5\nJ=2\r\n"},
        WriteCase{"CrOnlyFile", "[S]\rA=1\rB=2", "S", "C", "3", "[S]\rA=1\rB=2\rC=3\r"},
        // Ended as the file's first line (a lone CR), the added line would take the blank
        // line after it into its own ending, and the blank line would be gone.
        WriteCase{"AddedLineEndsAsTheLineBeforeIt", "[S]\rA=1\n\n[T]\r", "S", "K", "v",
                  "[S]\rA=1\nK=v\n\n[T]\r"},
        WriteCase{"PaddedHeaderMatchesIgnoringCase", "  [ cOnFiG ]  \nX = 1\n", "Config", "x", "2",
                  "  [ cOnFiG ]  \nx=2\n"},
        WriteCase{"FirstMatchWins", "[S]\nK=1\nK=2\n[s]\nK=3\n", "S", "K", "9",
                  "[S]\nK=9\nK=2\n[s]\nK=3\n"},
        WriteCase{"CommentIsNoKey", "[S]\n;K=1\n", "S", "K", "2", "[S]\n;K=1\nK=2\n"},
        WriteCase{"KeysBeforeAnySectionBelongToNone", "K=1\n[S]\nJ=2\n", "S", "K", "3",
                  "K=1\n[S]\nJ=2\nK=3\n"},
        WriteCase{"HeaderOnlySection", "[S]\n[T]\nA=1\n", "S", "K", "v", "[S]\nK=v\n[T]\nA=1\n"},
        WriteCase{"ByteOrderMarkKept", "\xEF\xBB\xBF[S]\r\nK=1\r\n", "S", "K", "2",
                  "\xEF\xBB\xBF[S]\r\nK=2\r\n"},
        WriteCase{"ValueKeptAsGivenWithBlanks", "[S]\n", "S", "P", " pre ", "[S]\nP= pre \n"},
        // A line break in a value must not smuggle in sections or keys of its own.
        WriteCase{"LineBreakInValueStaysOnOneLine", "[S]\n", "S", "K", "a\r\n[T]\nX=1",
                  "[S]\nK=a  [T] X=1\n"},
        // Lines the write does not touch keep their bytes, whatever their encoding; the new
        // line is UTF-8.
        WriteCase{"Windows1252LineKeptByteForByte", "[S]\nName=Caf\xE9\n", "S", "K", "1",
                  "[S]\nName=Caf\xE9\nK=1\n"},
        WriteCase{"MixedEncodingsKeptPerLine",
                  "[S]\nA=Caf\xC3\xA9\nB=Caf\xE9\n[T]\nC=\xC3\xA9t\xC3\xA9\n", "S", "B",
                  "No\xC3\xABl", kMixedEncodingsWritten},
        // Only the first of two sections of one name is written, as it is the only one read.
        WriteCase{"DuplicateSectionAppendsToFirst", "[S]\nA=1\n[T]\nX=1\n[s]\nK=3\n", "S", "K", "9",
                  "[S]\nA=1\nK=9\n[T]\nX=1\n[s]\nK=3\n"},
        WriteCase{"DuplicateSectionReplacesInFirst", "[S]\nK=1\n[S]\nK=2\n", "S", "K", "9",
                  "[S]\nK=9\n[S]\nK=2\n"},
        WriteCase{"NulEndsWrittenValue", "[S]\n", "S", "K", std::string("ab\0cd", 5),
                  "[S]\nK=ab\n"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(IniRead, OddValues) {
  TempDir dir;
  dir.write("f.ini",
            "[Config]\r\n"
            "Padded =   spaced value \t\r\n"
            "Dq=\"  quoted \"\r\n"
            "Sq=' single '\r\n"
            "Mixed=\"odd'\r\n"
            "Lone=\"\r\n"
            "Empty=\r\n"
            "Eq=a=b\r\n"
            "Key With Space = v\r\n"
            "Text=Caf\xC3\xA9\r\n");
  const IniFile ini(dir.file("f.ini"));
  // Values are trimmed of blanks and tabs, and one matching pair of double or single quotes is
  // stripped, keeping the blanks inside. An unmatched or lone quote stays, and text after the
  // first = belongs to the value. Sections and keys match in any ASCII case.
  const std::pair<const char*, const char*> cases[] = {
      {"Padded", "spaced value"},
      {"Dq", "  quoted "},
      {"Sq", " single "},
      {"Mixed", "\"odd'"},
      {"Lone", "\""},
      {"Empty", ""},
      {"Eq", "a=b"},
      {"KEY WITH SPACE", "v"},
      {"Text", "Caf\xC3\xA9"},
      {"Missing", "dflt"},
  };
  for (const auto& [key, expected] : cases)
    EXPECT_EQ(ini.readString("CONFIG", key, "dflt"), expected) << key;
  // A key with an empty value still exists; a key looked up in another section does not.
  EXPECT_TRUE(ini.keyExists("config", "empty"));
  EXPECT_FALSE(ini.keyExists("config", "missing"));
  EXPECT_FALSE(ini.keyExists("Other", "Padded"));
}

TEST(IniRead, EncodingIsDecidedPerLine) {
  TempDir dir;
  dir.write("f.ini", "[S]\nUtf=Caf\xC3\xA9\nAnsi=Caf\xE9\n");
  const IniFile ini(dir.file("f.ini"));
  EXPECT_EQ(ini.readString("S", "Utf", ""), "Caf\xC3\xA9");
  // The line that is not valid UTF-8 is read as Windows-1252 and returned as the same UTF-8 bytes
  // as the line above it.
  EXPECT_EQ(ini.readString("S", "Ansi", ""), "Caf\xC3\xA9");
}

// [s] names the same section as [S] in another case, so its keys are never read.
TEST(IniRead, OnlyTheFirstSectionOfANameCounts) {
  TempDir dir;
  dir.write("f.ini", "[S]\nA=1\n[T]\nB=2\n[s]\nA=3\nK=4\n");
  const IniFile ini(dir.file("f.ini"));
  EXPECT_EQ(ini.readString("S", "A", "d"), "1");
  EXPECT_EQ(ini.readString("S", "K", "d"), "d");
  EXPECT_FALSE(ini.keyExists("S", "K"));
  EXPECT_EQ(ini.readString("T", "B", "d"), "2");
}

TEST(IniRead, TheFirstKeyOfANameInItsSectionCounts) {
  TempDir dir;
  dir.write("f.ini", "K=0\n[ s ]\n k = 1\nK=2\n;L=3\n[T]\n[\xC3\x89]\nK=4\n[\xC3\xA9]\nK=5\n");
  const IniFile ini(dir.file("f.ini"));
  struct Case {
    const char *section, *key, *value;
  };
  // K=0 sits before any section and does not belong to the section named "". The padded k matches,
  // ;L is a comment, and [T] has no keys. The two non-ASCII headers differ beyond ASCII, so they
  // stay two sections.
  for (const Case& c : {Case{"S", "K", "1"}, Case{"s", "k", "1"}, Case{"", "K", "d"},
                        Case{"S", ";L", "d"}, Case{"T", "K", "d"},
                        // Case is folded for ASCII letters only, as the names were written.
                        Case{"\xC3\x89", "K", "4"}, Case{"\xC3\xA9", "k", "5"}})
    EXPECT_EQ(ini.readString(c.section, c.key, "d"), c.value) << c.section << "/" << c.key;
}

TEST(IniRead, ValueEndsAtNul) {
  TempDir dir;
  // The string is 36 bytes in all, so the embedded NULs are written to the file. Each value ends
  // at the NUL, quotes are stripped from what precedes it, and the following line is still read.
  dir.write("f.ini", std::string("[S]\nK=a.exe\0/../../x\nQ=\"q\"\0tail\nJ=2\n", 36));
  const IniFile ini(dir.file("f.ini"));
  EXPECT_EQ(ini.readString("S", "K", "d"), "a.exe");
  EXPECT_EQ(ini.readString("S", "Q", "d"), "q");
  EXPECT_EQ(ini.readString("S", "J", "d"), "2");
}

TEST(IniRead, LongValueIsCutAtWholeCharacters) {
  TempDir dir;
  const std::string ascii(3000, 'x');
  std::string accented;
  for (int i = 0; i < 3000; ++i) accented += "\xC3\xA9";
  dir.write("f.ini", "[S]\nA=" + ascii + "\nB=" + accented + "\n");
  const IniFile ini(dir.file("f.ini"));
  // Values are cut to 2047 characters: 2047 bytes of ASCII, or 4094 bytes of two-byte sequences,
  // never half a character.
  EXPECT_EQ(ini.readString("S", "A", ""), std::string(2047, 'x'));
  EXPECT_EQ(ini.readString("S", "B", ""), accented.substr(0, 2 * 2047));
}

TEST(IniRead, MissingFileGivesDefaultsAndIsNotCreated) {
  TempDir dir;
  // YesNo style, so readBool also takes the missing-file path; reads never create the file.
  const IniFile ini(dir.file("none.ini"), FlagStyle::YesNo);
  EXPECT_EQ(ini.readString("S", "K", "d"), "d");
  EXPECT_EQ(ini.readInteger("S", "K", 7), 7);
  EXPECT_TRUE(ini.readBool("S", "K", true));
  EXPECT_FALSE(ini.keyExists("S", "K"));
  EXPECT_FALSE(dir.exists("none.ini"));
}

TEST(IniRead, Windows1252BytesReadAsUtf8) {
  TempDir dir;
  // Single Windows-1252 bytes become multi-byte UTF-8: two bytes for the first, three for each of
  // the others.
  dir.write("f.ini", "[S]\nName=Caf\xE9 \x80 \x93x\x94\n");
  EXPECT_EQ(IniFile(dir.file("f.ini")).readString("S", "Name", ""),
            "Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D");
}

TEST(IniInteger, ProfileRule) {
  // Decimal text may have a sign and surrounding blanks and must fit in int32. 0x or 0X takes hex
  // up to 32 bits as two's complement: 0x3A98 is 15000 and 0xFFFFFFFF is -1. Leading zeros are
  // allowed past eight digits. A sign before 0x, no digits or trailing text fails.
  const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
      {"0x3A98", 15000},
      {"0X10", 16},
      {"0x", std::nullopt},
      {"0xFFFFFFFF", -1},
      {"0x1G", std::nullopt},
      {"-5", -5},
      {"+7", 7},
      {" 42 ", 42},
      {"abc", std::nullopt},
      {"12abc", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"0x100000000", std::nullopt},
      {"0x1FFFFFFFF", std::nullopt},
      {"0x00000000FFFFFFFF", -1},
      {"99999999999", std::nullopt},
      {"-0x10", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    // Seeded with 12345; the value is checked only when the parse succeeds.
    std::int32_t value = 12345;
    const bool ok = parseProfileInteger(text, value);
    EXPECT_EQ(ok, expected.has_value()) << '"' << text << '"';
    if (ok && expected) {
      EXPECT_EQ(value, *expected) << '"' << text << '"';
    }
  }
}

TEST(IniInteger, ReadGivesDefaultForNonIntegerAndWritesDecimal) {
  TempDir dir;
  dir.write("f.ini", "[S]\nHex=0x3A98\nBad=abc\nQuoted=\"12\"\n");
  IniFile ini(dir.file("f.ini"));
  // 0x3A98 reads as 15000, and the quoted "12" reads as 12 since quotes are stripped before
  // parsing. Unparseable or too-wide text gives the default.
  EXPECT_EQ(ini.readInteger("S", "Hex", 1), 15000);
  dir.write("g.ini", "[S]\nWide=0x100000000\n");
  EXPECT_EQ(IniFile(dir.file("g.ini")).readInteger("S", "Wide", 7), 7);
  EXPECT_EQ(ini.readInteger("S", "Bad", 1), 1);
  EXPECT_EQ(ini.readInteger("S", "Quoted", 1), 12);
  // writeInteger replaces the line in place with decimal text and keeps the file's LF endings.
  ini.writeInteger("S", "Hex", -15000);
  EXPECT_EQ(dir.read("f.ini"), "[S]\nHex=-15000\nBad=abc\nQuoted=\"12\"\n");
}

TEST(IniFlags, ReadPerStyle) {
  struct Case {
    FlagStyle style;
    std::optional<std::string> stored;
    bool defaultValue, expected;
  };
  // YesNo is true only for exactly yes; any other present value is false. OneZero is true for
  // non-zero integers such as 1 or -3, false for 0, and the default for non-integers. TrueFalse
  // reads TRUE and false in any case and gives the default for other text. A missing key gives the
  // default.
  const Case cases[] = {
      {FlagStyle::YesNo, "yes", false, true},         {FlagStyle::YesNo, "Yes", true, false},
      {FlagStyle::YesNo, "1", true, false},           {FlagStyle::YesNo, "", true, false},
      {FlagStyle::YesNo, std::nullopt, true, true},   {FlagStyle::OneZero, "1", false, true},
      {FlagStyle::OneZero, "-3", false, true},        {FlagStyle::OneZero, "0", true, false},
      {FlagStyle::OneZero, "true", false, false},     {FlagStyle::OneZero, "false", true, true},
      {FlagStyle::OneZero, std::nullopt, true, true}, {FlagStyle::TrueFalse, "TRUE", false, true},
      {FlagStyle::TrueFalse, "false", true, false},   {FlagStyle::TrueFalse, "1", true, true},
      {FlagStyle::TrueFalse, "1", false, false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    dir.write("f.ini", c.stored ? "[S]\nF=" + *c.stored + "\n" : "[S]\n");
    EXPECT_EQ(IniFile(dir.file("f.ini"), c.style).readBool("S", "F", c.defaultValue), c.expected)
        << static_cast<int>(c.style) << " " << c.stored.value_or("(missing)") << " default "
        << c.defaultValue;
  }
}

TEST(IniFlags, WritePerStyle) {
  // A new file per style; both lines are added with CR LF under one new section.
  const std::pair<FlagStyle, std::string> cases[] = {
      {FlagStyle::YesNo, "[S]\r\nT=yes\r\nF=no\r\n"},
      {FlagStyle::OneZero, "[S]\r\nT=1\r\nF=0\r\n"},
      {FlagStyle::TrueFalse, "[S]\r\nT=True\r\nF=False\r\n"},
  };
  for (const auto& [style, expected] : cases) {
    TempDir dir;
    IniFile ini(dir.file("f.ini"), style);
    ini.writeBool("S", "T", true);
    ini.writeBool("S", "F", false);
    EXPECT_EQ(dir.read("f.ini"), expected);
  }
}

TEST(IniWriteFailure, MissingFolderIsNotCreated) {
  TempDir dir;
  // The folder gone does not exist. The write must fail with the path in its message and must not
  // create the folder.
  const std::string path = dir.file("gone") + "/f.ini";
  IniFile ini(path);
  try {
    ini.writeString("S", "K", "v");
    FAIL() << "write into a missing folder succeeded";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), ("Unable to write to " + path).c_str());
  }
  EXPECT_FALSE(dir.exists("gone"));
}

TEST(IniWriteFailure, ReadOnlyFileIsLeftAlone) {
  TempDir dir;
  dir.write("f.ini", "[S]\r\nK=1\r\n");
  // Owner and group may only read, so replacing the file must fail and the old value must stay
  // readable.
  std::filesystem::permissions(
      dir.file("f.ini"), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  IniFile ini(dir.file("f.ini"));
  try {
    ini.writeString("S", "K", "2");
    FAIL() << "read-only file replaced";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), ("Unable to write to " + dir.file("f.ini")).c_str());
  }
  EXPECT_EQ(ini.readString("S", "K", ""), "1");
  std::filesystem::permissions(dir.file("f.ini"), std::filesystem::perms::owner_all);
}

TEST(IniWriteFailure, UnreadableTargetIsLeftAlone) {
  TempDir dir;
  // f.ini is a folder, so the write fails; the folder's content stays and no temporary file
  // remains beside it.
  std::filesystem::create_directory(dir.file("f.ini"));
  dir.write("f.ini/inside", "data");
  IniFile ini(dir.file("f.ini"));
  EXPECT_THROW(ini.writeString("S", "K", "v"), Error);
  EXPECT_EQ(dir.read("f.ini/inside"), "data");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"f.ini"});
}

// Files of every shape the writer meets; an edit of several keys must leave each exactly
// as writing the same keys one by one leaves it.
TEST(IniEdit, GivesTheBytesOfKeyByKeyWrites) {
  struct Key {
    std::string section, key, value;
  };
  // Covers no file, empty and BOM-only files, LF and lone-CR files, a duplicate section, blank
  // lines before the next section, and an unclosed header.
  const std::optional<std::string> files[] = {
      std::nullopt,
      "",
      "\xEF\xBB\xBF",
      "[Config]\r\nA=1\r\nB=2\r\n",
      "[config]\nb=old\n\n[Other]\nA=x\n",      // LF only, other case, blank line
      "[Config]\rA=1\r\r\n[Other]\rX=1",        // lone CRs, no last line end
      "\xEF\xBB\xBF[Config]\r\nA=caf\xE9\r\n",  // BOM and a Windows-1252 line
      "; note\r\n[Config]\r\n  A = \" spaced \" \r\n[Config]\r\nB=second\r\n",
      "[Config]\r\nA=1\r\n\r\n\r\n[Next]\r\nZ=1\r\n\r\n",  // blanks before the next section
      "A=outside\r\n[Config",                              // a header never closed
  };
  // The keys repeat a key, add a new section, differ in case, and carry a line break, an empty
  // value and non-UTF-8 bytes.
  const std::vector<Key> keys = {
      {"Config", "A", "new"},    {"Config", "B", "2"},     {"CONFIG", "c", "third"},
      {"Fresh", "K", "v"},       {"Config", "A", "again"}, {"Fresh", "L", "caf\xC3\xA9"},
      {"Config", "D", "a\r\nb"}, {"Other", "X", ""},       {"Fresh", "M", "\xE9t\xE9"},
  };
  for (const auto& before : files) {
    TempDir one, all;
    if (before) {
      one.write("f.ini", *before);
      all.write("f.ini", *before);
    }
    IniFile byKey(one.file("f.ini"));
    IniEdit edit(all.file("f.ini"));
    for (const Key& k : keys) {
      byKey.writeString(k.section, k.key, k.value);
      edit.writeString(k.section, k.key, k.value);
    }
    // One commit applies all nine writes. Its bytes must equal those of nine separate writes, with
    // no extra file left.
    edit.commit();
    EXPECT_EQ(all.read("f.ini"), one.read("f.ini"))
        << ::testing::PrintToString(before.value_or("(none)"));
    EXPECT_EQ(all.names(), std::vector<std::string>{"f.ini"});
  }
}

TEST(IniEdit, WritesNothingBeforeCommitAndFailsWhole) {
  TempDir dir;
  dir.write("f.ini", "[S]\r\nK=1\r\n");
  {
    IniEdit edit(dir.file("f.ini"));
    edit.writeString("S", "K", "2");
    edit.writeBool("S", "B", true);
  }
  EXPECT_EQ(dir.read("f.ini"), "[S]\r\nK=1\r\n");

  std::filesystem::permissions(dir.file("f.ini"), std::filesystem::perms::owner_read);
  IniEdit edit(dir.file("f.ini"), FlagStyle::YesNo);
  edit.writeString("S", "K", "2");
  edit.writeBool("S", "B", true);
  try {
    edit.commit();
    FAIL() << "read-only file replaced";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), ("Unable to write to " + dir.file("f.ini")).c_str());
  }
  EXPECT_EQ(dir.read("f.ini"), "[S]\r\nK=1\r\n");
  std::filesystem::permissions(dir.file("f.ini"), std::filesystem::perms::owner_all);
  // After the failed commit the edit still holds both writes. A commit once the file is writable
  // again applies them, with yes for the YesNo flag.
  edit.commit();
  EXPECT_EQ(dir.read("f.ini"), "[S]\r\nK=2\r\nB=yes\r\n");
}

}  // namespace
}  // namespace vantrel
