#include "platform/CommandLine.h"

#include "platform/Paths.h"

namespace vantrel {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

std::vector<std::string> splitCommandLine(const std::string& commandLine) {
  std::vector<std::string> args;
  const std::size_t n = commandLine.size();
  std::size_t i = 0;
  while (i < n && isBlank(commandLine[i])) ++i;
  if (i == n) return args;

  // The program path: no escapes, so "C:\dir\" stays as written.
  std::string first;
  if (commandLine[i] == '"') {
    ++i;
    while (i < n && commandLine[i] != '"') first += commandLine[i++];
    if (i < n) ++i;  // the closing quote
  } else {
    while (i < n && !isBlank(commandLine[i])) first += commandLine[i++];
  }
  args.push_back(first);

  for (;;) {
    while (i < n && isBlank(commandLine[i])) ++i;
    if (i == n) break;
    std::string arg;
    bool quoted = false;
    while (i < n) {
      const char c = commandLine[i];
      if (!quoted && isBlank(c)) break;
      if (c == '\\') {
        std::size_t count = 0;
        while (i < n && commandLine[i] == '\\') {
          ++count;
          ++i;
        }
        if (i < n && commandLine[i] == '"') {
          arg.append(count / 2, '\\');
          if (count % 2 == 1) {
            arg += '"';
            ++i;
          }
          // An even run leaves the quote to the next round, where it groups.
        } else {
          arg.append(count, '\\');
        }
        continue;
      }
      if (c == '"') {
        if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
        continue;
      }
      arg += c;
      ++i;
    }
    args.push_back(arg);
  }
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
