#include "runtime/CommandLines.h"

#include <algorithm>

#include "platform/Paths.h"
#include "platform/ProgramFolder.h"
#include "platform/Text.h"

namespace vantrel {

std::string quoted(const std::string& value) { return "\"" + value + "\""; }

namespace {

using Arguments = std::vector<ProgramArgument>;

Arguments backgroundValues(const LaunchContext& c) {
  return {{c.AppPath + kBackgroundProgram},
          {"0", true},
          {c.PanelName},
          {c.MulticastGroup},
          {c.FlightSimPort},
          {"0"},
          {c.Bezels},
          {c.Monitor},
          {c.Lighting},
          {"1"},
          {c.MulticastGroup}};
}

Arguments instrumentValues(const LaunchContext& c, const InstrumentRow& row) {
  std::string size = row.size();
  for (char& ch : size)
    if (ch == '.' || ch == ',') ch = c.DecimalSeparator;
  return {{c.AppPath + row.pathName()},
          {row.port(), true},
          {c.PanelName},
          {c.LocalAddress},
          {c.FlightSimPort},
          {size},
          {c.Bezels},
          {c.Monitor},
          {c.Lighting},
          {row.instNo()},
          {c.MulticastGroup}};
}

LaunchTokens tokensOf(const Arguments& arguments) {
  LaunchTokens tokens;
  for (std::size_t i = 0; i < tokens.size() && i < arguments.size(); ++i)
    tokens[i] = arguments[i].bare ? arguments[i].value : quoted(arguments[i].value);
  return tokens;
}

// The first quoted value that would not stay one argument, or empty. A bare value (the
// port) is checked on its own.
std::string spillingValue(const Arguments& arguments) {
  for (const ProgramArgument& a : arguments)
    if (!a.bare && !isQuotableArgument(a.value)) return a.value;
  return {};
}

std::string spillMessage(const std::string& who, const std::string& value) {
  return who + ": the value " + value + " would not reach it as one argument";
}

}  // namespace

ArgumentList backgroundArguments(const LaunchContext& c) {
  return ArgumentList(backgroundValues(c));
}

ArgumentList instrumentArguments(const LaunchContext& c, const InstrumentRow& row) {
  return ArgumentList(instrumentValues(c, row));
}

LaunchTokens backgroundTokens(const LaunchContext& c) { return tokensOf(backgroundValues(c)); }

LaunchTokens instrumentTokens(const LaunchContext& c, const InstrumentRow& row) {
  return tokensOf(instrumentValues(c, row));
}

std::string backgroundLaunchProblem(const LaunchContext& c) {
  if (const std::string value = spillingValue(backgroundValues(c)); !value.empty())
    return spillMessage("Scrimlay.exe", value);
  return {};
}

std::string instrumentLaunchProblem(const LaunchContext& c, const InstrumentRow& row) {
  const std::string& path = row.pathName();
  if (!isPathBelow(path))
    return row.caption() + ": its program " + path + " lies outside the program folder";
  // Bare on the line: anything but digits would shift or add arguments.
  if (!isPlainNumber(row.port()))
    return row.caption() + ": its port " + row.port() + " is not a number";
  // The program names its placement file after it.
  if (!isPlainNumber(row.instNo()))
    return row.caption() + ": its instance number " + row.instNo() + " is not a number";
  if (const std::string value = spillingValue(instrumentValues(c, row)); !value.empty())
    return spillMessage(row.caption(), value);
  return {};
}

std::string notStartedMessage(const std::vector<std::string>& problems) {
  std::string text = "Not started:";
  for (const std::string& p : problems) text += "\n" + p;
  return text;
}

std::string joinTokens(const LaunchTokens& tokens) {
  std::string line;
  for (const std::string& t : tokens) {
    if (!line.empty()) line += ' ';
    line += t;
  }
  return line;
}

std::vector<std::string> splitParameters(const std::string& text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    std::string piece;
    if (text[i] == '"') {
      // A quoted piece ends at its closing quote; what follows it before the next comma
      // is a piece of its own.
      piece = readQuoted(text, i);
    } else {
      const std::size_t comma = text.find(',', i);
      const std::size_t end = comma == std::string::npos ? n : comma;
      piece = text.substr(i, end - i);
      i = end;
    }
    out.push_back(std::move(piece));
    if (i < n && text[i] == ',') {
      ++i;
      if (i == n) out.emplace_back();
    }
  }
  return out;
}

ArgumentList applicationArguments(const std::string& path,
                                  const std::vector<std::string>& parameters) {
  std::vector<ProgramArgument> arguments{{path}};
  for (const std::string& p : parameters) arguments.push_back({p});
  return ArgumentList(std::move(arguments), true);
}

std::string applicationCommandLine(const std::string& path,
                                   const std::vector<std::string>& parameters) {
  return applicationArguments(path, parameters).text();
}

MonitorMatch compareMonitors(const MonitorTable& current, const MonitorTable& panel) {
  if (current.Count != panel.Count) return MonitorMatch::CountDiffers;
  const int last = std::min<int>(current.Count, 4);
  for (int i = 0; i < last; ++i)
    if (current.Widths[i] != panel.Widths[i] || current.Heights[i] != panel.Heights[i])
      return MonitorMatch::SizeDiffers;
  return MonitorMatch::Same;
}

}  // namespace vantrel
