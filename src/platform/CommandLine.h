#pragma once
// Splitting a command line into the arguments a started program receives. The command
// lines the manager builds follow the Windows conventions, so a program is given the same
// arguments on every system.
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// Blanks and tabs separate arguments; double quotes group; 2n backslashes before a quote
// give n backslashes and the quote toggles grouping, 2n+1 give n backslashes and a literal
// quote; other backslashes are literal; "" inside a group is a literal quote. The first
// argument, the program path, ends at its closing quote when it starts with one, else at
// the first blank, and keeps its backslashes. Leading blanks are skipped. An empty or
// all-blank line gives no arguments.
std::vector<std::string> splitCommandLine(const std::string& commandLine);

// One argument of a started program. On a Windows command line a bare one (a port
// number) is written as it is, every other one inside double quotes.
struct ProgramArgument {
  std::string value;
  bool bare = false;
};

// What a program is started with: its arguments, the program's path first. Only the
// Windows host needs them as one command-line text; the others hand the arguments on as
// they are, and split a text by the rules above only where one was given as text, or
// where a value would not come through the text as written (the program then sees what a
// Windows program would).
class ArgumentList {
 public:
  // A command line as written, such as a user's own; implicit, so a line is a list.
  ArgumentList(std::string text);  // NOLINT(google-explicit-constructor)
  ArgumentList(const char* text) : ArgumentList(std::string(text)) {}  // NOLINT
  // With trailingBlank the text ends in one blank, as an application's line does.
  explicit ArgumentList(std::vector<ProgramArgument> arguments, bool trailingBlank = false);

  // The Windows command-line text: the arguments separated by one blank.
  std::string text() const;
  // The arguments the program receives.
  std::vector<std::string> arguments() const;

 private:
  std::optional<std::string> text_;
  std::vector<ProgramArgument> arguments_;
  bool trailingBlank_ = false;
};

}  // namespace vantrel
