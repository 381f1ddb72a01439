#pragma once
// The command lines a running panel's programs are started with.
#include <array>
#include <string>
#include <vector>

#include "platform/CommandLine.h"
#include "store/Panel.h"

namespace vantrel {

// What every program of one start shares.
struct LaunchContext {
  std::string AppPath;  // with its trailing delimiter
  std::string PanelName;
  std::string LocalAddress;
  std::string MulticastGroup;
  std::string FlightSimPort;
  std::string Bezels;    // "true" / "false"
  std::string Monitor;   // the panel's monitor text
  std::string Lighting;  // "true" / "false"
  char DecimalSeparator = '.';
};

using LaunchTokens = std::array<std::string, 11>;

// A double quote, the value, a double quote; nothing inside is escaped.
std::string quoted(const std::string& value);
// The background program's eleven arguments: port 0, size 0, instance 1, and the
// multicast group where an instrument gets the local address.
ArgumentList backgroundArguments(const LaunchContext& c);
// A catalog instrument row's eleven arguments; its port is bare on a Windows line.
ArgumentList instrumentArguments(const LaunchContext& c, const InstrumentRow& row);
// The same eleven arguments as a Windows line writes them, one token each.
LaunchTokens backgroundTokens(const LaunchContext& c);
LaunchTokens instrumentTokens(const LaunchContext& c, const InstrumentRow& row);
// Why the background program is not started, or empty: a value of its command line would
// not reach it as one argument (a double quote in it, a backslash at its end, a control
// character).
std::string backgroundLaunchProblem(const LaunchContext& c);
// Why a catalog instrument row is not started, or empty: its "Path Name" leaves the
// program folder (absolute, a drive, ".."), its port or instance number is no plain
// decimal number, or another value would not reach it as one argument.
std::string instrumentLaunchProblem(const LaunchContext& c, const InstrumentRow& row);
// "Not started:" and one problem a line.
std::string notStartedMessage(const std::vector<std::string>& problems);
// The tokens joined by one blank each.
std::string joinTokens(const LaunchTokens& tokens);

// An application row's parameter text split at every comma. Blanks belong to the
// parameter; a piece beginning with a double quote runs to its closing quote (a doubled
// quote inside is one) and may hold commas; a comma at the very end adds an empty last
// parameter; an empty text gives none.
std::vector<std::string> splitParameters(const std::string& text);
// The path and the parameters; their text is the quoted path and one blank, then each
// parameter quoted and followed by one blank.
ArgumentList applicationArguments(const std::string& path,
                                  const std::vector<std::string>& parameters);
std::string applicationCommandLine(const std::string& path,
                                   const std::vector<std::string>& parameters);

// How the monitors of this machine compare with the ones a panel was laid out on; the
// numbers are the ones the comparison has always been known by.
enum class MonitorMatch { Same = 0, CountDiffers = 1, SizeDiffers = 2 };
// Counts first; then the width and height of monitors 0 to 3.
MonitorMatch compareMonitors(const MonitorTable& current, const MonitorTable& panel);

}  // namespace vantrel
