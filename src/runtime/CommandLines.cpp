#include "runtime/CommandLines.h"

#include <algorithm>

#include "platform/Paths.h"
#include "platform/ProgramFolder.h"
#include "platform/Text.h"

namespace vantrel {

std::string quoted(const std::string& value) { return "\"" + value + "\""; }

LaunchTokens backgroundTokens(const LaunchContext& c) {
  return {quoted(c.AppPath + kBackgroundProgram),
          "0",
          quoted(c.PanelName),
          quoted(c.MulticastGroup),
          quoted(c.FlightSimPort),
          quoted("0"),
          quoted(c.Bezels),
          quoted(c.Monitor),
          quoted(c.Lighting),
          quoted("1"),
          quoted(c.MulticastGroup)};
}

LaunchTokens instrumentTokens(const LaunchContext& c, const InstrumentRow& row) {
  std::string size = row.Size;
  for (char& ch : size)
    if (ch == '.' || ch == ',') ch = c.DecimalSeparator;
  // Qualified: std::quoted would take the non-const string by argument-dependent lookup.
  return {quoted(c.AppPath + row.PathName),
          row.Port,
          quoted(c.PanelName),
          quoted(c.LocalAddress),
          quoted(c.FlightSimPort),
          vantrel::quoted(size),
          quoted(c.Bezels),
          quoted(c.Monitor),
          quoted(c.Lighting),
          quoted(row.InstNo),
          quoted(c.MulticastGroup)};
}

namespace {

// The first quoted token whose value would not stay one argument, or empty.
std::string spillingValue(const LaunchTokens& tokens) {
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    if (i == 1) continue;  // the bare port, checked on its own
    const std::string value = t.size() >= 2 ? t.substr(1, t.size() - 2) : t;
    if (!isQuotableArgument(value)) return value;
  }
  return {};
}

std::string spillMessage(const std::string& who, const std::string& value) {
  return who + ": the value " + value + " would not reach it as one argument";
}

}  // namespace

std::string backgroundLaunchProblem(const LaunchContext& c) {
  if (const std::string value = spillingValue(backgroundTokens(c)); !value.empty())
    return spillMessage("Scrimlay.exe", value);
  return {};
}

std::string instrumentLaunchProblem(const LaunchContext& c, const InstrumentRow& row) {
  const std::string& path = row.PathName;
  if (!isPathBelow(path))
    return row.Caption + ": its program " + path + " lies outside the program folder";
  // Bare on the line: anything but digits would shift or add arguments.
  if (!isPlainNumber(row.Port)) return row.Caption + ": its port " + row.Port + " is not a number";
  // The program names its placement file after it.
  if (!isPlainNumber(row.InstNo))
    return row.Caption + ": its instance number " + row.InstNo + " is not a number";
  if (const std::string value = spillingValue(instrumentTokens(c, row)); !value.empty())
    return spillMessage(row.Caption, value);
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

std::string applicationCommandLine(const std::string& path,
                                   const std::vector<std::string>& parameters) {
  std::string line = quoted(path) + ' ';
  for (const std::string& p : parameters) line += quoted(p) + ' ';
  return line;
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
