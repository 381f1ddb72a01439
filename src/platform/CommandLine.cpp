#include "platform/CommandLine.h"

#include "platform/Paths.h"

namespace vantrel {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Reads the text of a line from position i, moving i past what it read.
class LineReader {
 public:
  explicit LineReader(const std::string& line) : line_(line) {}

  // Passes over blanks; false at the end of the line.
  bool skipBlanks() {
    while (i_ < line_.size() && isBlank(line_[i_])) ++i_;
    return i_ < line_.size();
  }

  // The program path: no escapes, so "C:\dir\" stays as written.
  std::string programPath() {
    std::string first;
    if (line_[i_] == '"') {
      ++i_;
      while (i_ < line_.size() && line_[i_] != '"') first += line_[i_++];
      if (i_ < line_.size()) ++i_;  // the closing quote
    } else {
      while (i_ < line_.size() && !isBlank(line_[i_])) first += line_[i_++];
    }
    return first;
  }

  // One argument after the program path.
  std::string argument() {
    std::string arg;
    quoted_ = false;
    while (i_ < line_.size() && (quoted_ || !isBlank(line_[i_]))) {
      if (line_[i_] == '\\')
        backslashes(arg);
      else if (line_[i_] == '"')
        quote(arg);
      else
        arg += line_[i_++];
    }
    return arg;
  }

 private:
  bool at(char c) const { return i_ < line_.size() && line_[i_] == c; }

  // A run of backslashes: halved before a quote, where an odd run makes the quote literal;
  // literal elsewhere.
  void backslashes(std::string& arg) {
    std::size_t count = 0;
    for (; at('\\'); ++i_) ++count;
    if (!at('"')) {
      arg.append(count, '\\');
      return;
    }
    arg.append(count / 2, '\\');
    if (count % 2 == 1) {
      arg += '"';
      ++i_;
    }
    // An even run leaves the quote to the next round, where it groups.
  }

  // A quote toggles grouping; a doubled one inside a group is a literal quote.
  void quote(std::string& arg) {
    ++i_;
    if (quoted_ && at('"')) {
      arg += '"';
      ++i_;
    } else {
      quoted_ = !quoted_;
    }
  }

  const std::string& line_;
  std::size_t i_ = 0;
  bool quoted_ = false;
};

}  // namespace

std::vector<std::string> splitCommandLine(const std::string& commandLine) {
  std::vector<std::string> args;
  LineReader reader(commandLine);
  if (!reader.skipBlanks()) return args;
  args.push_back(reader.programPath());
  while (reader.skipBlanks()) args.push_back(reader.argument());
  return args;
}

ArgumentList::ArgumentList(std::string text) : text_(std::move(text)) {}

ArgumentList::ArgumentList(std::vector<ProgramArgument> arguments, bool trailingBlank)
    : arguments_(std::move(arguments)), trailingBlank_(trailingBlank) {}

std::string ArgumentList::text() const {
  if (text_) return *text_;
  std::string line;
  for (const ProgramArgument& a : arguments_) {
    if (!line.empty()) line += ' ';
    line += a.bare ? a.value : "\"" + a.value + "\"";
  }
  if (trailingBlank_) line += ' ';
  return line;
}

namespace {

// Whether the text writes the argument so that it comes back unchanged.
bool writtenAsIs(const ProgramArgument& a) {
  if (!a.bare) return isQuotableArgument(a.value);
  return !a.value.empty() && a.value.find_first_of(" \t\"") == std::string::npos;
}

}  // namespace

std::vector<std::string> ArgumentList::arguments() const {
  if (text_) return splitCommandLine(*text_);
  for (const ProgramArgument& a : arguments_)
    if (!writtenAsIs(a)) return splitCommandLine(text());
  std::vector<std::string> out;
  out.reserve(arguments_.size());
  for (const ProgramArgument& a : arguments_) out.push_back(a.value);
  return out;
}

}  // namespace vantrel
