/*
 * Checks splitCommandLine against the Windows argument-splitting rules, case by case. It also
 * checks that an ArgumentList, built from values or from text as written, renders text whose split
 * gives exactly the arguments the list reports.
 */
#include <gtest/gtest.h>

#include "platform/CommandLine.h"

namespace vantrel {
namespace {

// One splitting case: name labels a failure, line is the raw command text and args are the tokens
// it must split into.
struct SplitCase {
  const char* name;
  std::string line;
  std::vector<std::string> args;
};

// The first token is the program and follows its own rule: a quote only opens or closes a group
// and backslashes stay literal, so "\"p\"q r" yields p, q, r. Later tokens follow the
// backslash-and-quote rules of the other cases.
TEST(SplitCommandLine, FollowsTheWindowsRules) {
  const SplitCase cases[] = {
      {"nothing", "", {}},
      {"only blanks", " \t ", {}},
      {"bare program", "prog", {"prog"}},
      {"quoted program with blank",
       "\"C:\\Program Files\\x.exe\" a",
       {"C:\\Program Files\\x.exe", "a"}},
      {"program keeps trailing backslash", "\"C:\\dir\\\" next", {"C:\\dir\\", "next"}},
      {"program ends at closing quote", "\"p\"q r", {"p", "q", "r"}},
      {"unquoted program ends at blank, quotes literal", "a\"b c", {"a\"b", "c"}},
      {"leading blanks skipped", "  prog x", {"prog", "x"}},
      {"blanks and tabs separate, runs collapse", "p a \t b\t\tc", {"p", "a", "b", "c"}},
      {"trailing blank adds nothing", "\"p\" \"a\" \"b c\" ", {"p", "a", "b c"}},
      {"empty quoted argument", "p \"\" x", {"p", "", "x"}},
      {"empty quoted argument at end", "p \"\"", {"p", ""}},
      {"quotes glue to neighbours", "p a\"b c\"d", {"p", "ab cd"}},
      {"backslashes not before a quote are literal", "p C:\\a\\\\b\\", {"p", "C:\\a\\\\b\\"}},
      {"odd backslashes escape the quote", "p \\\"x \\\\\\\"y", {"p", "\"x", "\\\"y"}},
      {"even backslashes then quote groups", "p \\\\\"a b\"", {"p", "\\a b"}},
      {"doubled quote inside quotes is a quote", "p \"a\"\"b\" c", {"p", "a\"b", "c"}},
      {"doubled quote outside quotes is empty", "p a\"\"b", {"p", "ab"}},
      {"unterminated quote runs to the end", "p \"a b", {"p", "a b"}},
      {"decimal comma stays", "p \"1,5\"", {"p", "1,5"}},
      // A value holding a quote is passed unquoted-as-is: the quote ends the group early
      // and the next blank falls inside the group that opens after it.
      {"value with an inner quote", "p \"a\"b\" \"c\"", {"p", "ab c"}},
  };
  // Printing the line between brackets makes leading and trailing blanks visible when a case
  // fails.
  for (const SplitCase& c : cases)
    EXPECT_EQ(splitCommandLine(c.line), c.args) << c.name << ": [" << c.line << "]";
}

// The shape of an instrument start line: the program path keeps its inner backslash because no
// quote follows it, and "1,5" stays one token.
TEST(SplitCommandLine, InstrumentLineGivesElevenTokens) {
  const std::string line =
      "\"/opt/v/Instruments_Brantic\\P@ASI.exe\" 5021 \"My Panel\" \"192.168.1.4\" \"45000\" "
      "\"1,5\" "
      "\"true\" \"0\" \"false\" \"2\" \"224.11.5.62\"";
  EXPECT_EQ(splitCommandLine(line),
            (std::vector<std::string>{"/opt/v/Instruments_Brantic\\P@ASI.exe", "5021", "My Panel",
                                      "192.168.1.4", "45000", "1,5", "true", "0", "false", "2",
                                      "224.11.5.62"}));
}

// One rendering case: arguments go in, trailingBlank adds one blank after the last argument, and
// text is the exact text expected.
struct ListCase {
  const char* name;
  // A second field of true, as in {"5021", true}, writes the value without quotes, so {"1 2",
  // true} becomes the two arguments 1 and 2.
  std::vector<ProgramArgument> arguments;
  bool trailingBlank;
  std::string text;  // what a Windows program is started with
};

// Handed on as a list, the arguments are exactly what a Windows program splits the text
// into, also where a value would not come through the text as written.
TEST(ArgumentList, GivesWhatTheWindowsTextGives) {
  const ListCase cases[] = {
      {"quoted and bare",
       {{"/opt/x.exe"}, {"5021", true}, {"My Panel"}},
       false,
       "\"/opt/x.exe\" 5021 \"My Panel\""},
      {"trailing blank and an empty value",
       {{"C:\\A B\\x.exe"}, {""}},
       true,
       "\"C:\\A B\\x.exe\" \"\" "},
      {"program path keeps a trailing backslash",
       {{"C:\\dir\\"}, {"a"}},
       false,
       "\"C:\\dir\\\" \"a\""},
      {"value with an inner quote", {{"p"}, {"a\"b c"}}, false, "\"p\" \"a\"b c\""},
      {"value ending in a backslash", {{"p"}, {"a\\"}, {"b"}}, false, "\"p\" \"a\\\" \"b\""},
      {"bare value with a blank", {{"p"}, {"1 2", true}}, false, "\"p\" 1 2"},
      {"nothing", {}, false, ""},
  };
  for (const ListCase& c : cases) {
    const ArgumentList list(c.arguments, c.trailingBlank);
    EXPECT_EQ(list.text(), c.text) << c.name;
    // arguments() is compared with a real split of text(), so the list reports what the started
    // program receives, not the values it was given.
    EXPECT_EQ(list.arguments(), splitCommandLine(c.text)) << c.name;
  }
  // Built from text, the list keeps that text unchanged and only reports its split: p and ab c.
  const ArgumentList asWritten("\"p\" a\"b c\"");
  EXPECT_EQ(asWritten.text(), "\"p\" a\"b c\"");
  EXPECT_EQ(asWritten.arguments(), (std::vector<std::string>{"p", "ab c"}));
}

}  // namespace
}  // namespace vantrel
