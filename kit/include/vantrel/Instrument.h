#pragma once
// The instrument kit: what a program started by Vantrel as a panel instrument needs, in
// plain C++ (no Qt, no window system).
//
//   - CommandLine / parseCommandLine: the eleven tokens the manager starts it with;
//   - IniText, Placement: the placement file in the panel folder, whose other keys (an
//     author's own) are kept on every write;
//   - FeedValues, takeDatagram, FeedSocket: the values the flight-simulator side sends,
//     read through a fixed table of known names with a sane range each;
//   - installStopHandler / stopRequested: the manager's Stop.
//
// Everything here treats its input as hostile: a bad token is an error that names it, a
// file or datagram is read within fixed bounds, and no loop runs for a count that a value
// decides. See docs/instrument-programs.md for the contract itself.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::instrument {

// ---------------------------------------------------------------- the command line

struct CommandLine {
  std::string Program;         // 1: the program's own path
  int Port = 0;                // 2: the instrument's own port; 0 when none is set
  std::string PanelName;       // 3: the panel; names its folder
  std::string LocalAddress;    // 4: this computer's IPv4 address to use (may be empty)
  int FlightSimPort = 0;       // 5: the port the feed arrives on; 0 when none is set
  double Size = 1.0;           // 6: the size factor; 1 when given as 0
  bool Bezels = true;          // 7: "true" or "false"
  int Monitor = 0;             // 8: the panel's monitor, 0-based (may name none)
  bool Night = false;          // 9: night lighting, "true" or "false"
  int InstanceNumber = 1;      // 10: tells copies of one instrument apart
  std::string MulticastGroup;  // 11: the group the feed is sent to (may be empty)
};

struct ParsedCommandLine {
  bool Ok = false;
  CommandLine Value;
  std::string Error;  // when !Ok: one line naming the token, what it held and what was expected
};

// The command line's tokens as UTF-8 text, the program path first. The one place where a
// program built on the kit reads its command line.
std::vector<std::string> commandLineTokens(int argc, char** argv);

// argv: the eleven tokens, the program path first. Every token is checked; the first one
// that is wrong gives the error.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& argv);

// A decimal number with "." or "," as separator, in any locale; false for anything else,
// for infinities and NaN.
bool parseDecimal(std::string_view text, double& value);

// ---------------------------------------------------------------- files and folders

// The folder the manager keeps its panels in: %APPDATA%\Quorvane\Dexalune on Windows;
// elsewhere $APPDATA/Quorvane/Dexalune, else $XDG_CONFIG_HOME (absolute) or ~/.config in
// place of $APPDATA. Empty when none can be told.
std::string dataFolder();
// dataFolder() + "/Panel_" + the panel name; empty when either is empty.
std::string panelFolder(const std::string& panelName);
// The program's file stem: its file name without the first two characters ("P@") and
// without the extension. ".../P@Airspeed.exe" gives "Airspeed".
std::string fileStem(const std::string& programPath);
// panelFolder + "/" + file stem + instance number + ".ini"; empty when it cannot be told.
std::string placementPath(const CommandLine& args);

// An INI file's text, edited as the manager edits it: section and key names match without
// regard to case (the first match wins), a value is trimmed and one pair of quotes around
// it removed, a write replaces the key's line in place or adds it at the end of its
// section, and every other line stays byte for byte as it was.
class IniText {
 public:
  // Reads the file; a missing file reads as empty. Files above 1 MiB are not read (they
  // read as empty and save() refuses to replace them).
  explicit IniText(std::string path);
  const std::string& path() const { return path_; }
  bool read(const std::string& section, const std::string& key, std::string& value) const;
  std::string get(const std::string& section, const std::string& key,
                  const std::string& fallback = {}) const;
  void set(const std::string& section, const std::string& key, const std::string& value);
  // Replaces the file through a new file in the same folder. A missing folder is not
  // created. False when the file could not be written (then it is as it was).
  bool save() const;

 private:
  std::string path_;
  bool tooLarge_ = false;
  std::vector<std::string> lines_;  // each with its own line end, as read
  std::string eol_ = "\r\n";
};

// The placement file's keys. Out of range or unreadable values read as their default.
struct Placement {
  int Monitor = 0;         // [Position] Monitor, 0-based
  int X = 0;               // [Position] X, relative to the monitor's top-left corner
  int Y = 0;               // [Position] Y
  bool IsLocked = false;   // [Position] IsLocked, "True" or "False"
  double ScaleSize = 1.0;  // [Size] ScaleSize, 0.25 to 5
  bool HasScaleSize = false;
  bool Exists = false;  // the file was there
};
Placement readPlacement(const std::string& path);
// Writes the five keys and keeps every other line. False when the file could not be written.
bool writePlacement(const std::string& path, const Placement& p);
// "1", "1.25": at most two decimals, a point as separator.
std::string scaleText(double scale);

// ---------------------------------------------------------------- the feed

// The names a feed datagram may carry. Any other name is ignored.
enum class Feed : std::uint8_t {
  Ias,
  Alt,
  Baro,
  Hdg,
  Pitch,
  Roll,
  Vsi,
  Rpm,
  N1,
  Fuel,
  OilP,
  OilT,
  Volts,
  Amps,
  Vac,
  Brake,
  Count
};
constexpr std::size_t kFeedCount = static_cast<std::size_t>(Feed::Count);

struct FeedName {
  const char* Text;    // as sent, lower case ("ias")
  double Min, Max;     // a value outside this range is ignored
  double VisibleStep;  // the smallest change a face is expected to show
  bool Circular;       // degrees around a circle (headings): taken modulo 360
  const char* Unit;
};
const std::array<FeedName, kFeedCount>& feedNames();

// One value per known name, and which of them have been received.
class FeedValues {
 public:
  bool has(Feed f) const { return has_[index(f)]; }
  double get(Feed f, double fallback) const { return has(f) ? value_[index(f)] : fallback; }
  void set(Feed f, double v);
  void clear(Feed f) { has_[index(f)] = false; }
  bool empty() const { return has_.none(); }
  bool operator==(const FeedValues& o) const;

 private:
  static std::size_t index(Feed f) { return static_cast<std::size_t>(f); }
  std::array<double, kFeedCount> value_{};
  std::bitset<kFeedCount> has_;
};

// Reads one datagram ("ias=95.2;alt=3500;hdg=270") into values: pairs split at ";", names
// matched without regard to case and blanks, numbers with "." (or ",") as separator and an
// optional exponent. Unknown names, values that are not numbers and values outside a
// name's range are left out. At most 64 KiB of the datagram are looked at. Returns how
// many values were taken.
int takeDatagram(std::string_view datagram, FeedValues& values);

// Moves shown a quarter of the way towards target; circular names go the short way round.
// Constant work whatever the values.
double approach(double shown, double target, bool circular);
// Whether a face would show the difference between drawn and now.
bool visiblyDifferent(const FeedValues& drawn, const FeedValues& now);

// The UDP socket the feed arrives on: bound to the flight-simulator port on every local
// address (shared with the panel's other instruments) and joined to the multicast group on
// the interface holding the local address (or one the system picks).
class FeedSocket {
 public:
  FeedSocket() = default;
  ~FeedSocket();
  FeedSocket(const FeedSocket&) = delete;
  FeedSocket& operator=(const FeedSocket&) = delete;

  // False with a one-line reason when the socket cannot be opened; a failed join is not
  // an error (values sent to this computer still arrive).
  bool open(const CommandLine& args, std::string& error);
  bool isOpen() const { return handle_ != kNone; }
  // The socket's handle (a file descriptor, or a SOCKET on Windows), for a poll or a
  // notifier; it does not block.
  std::intptr_t handle() const { return handle_; }
  // Takes the datagrams waiting, at most 256 per call. Returns the number of datagrams read.
  int receive(FeedValues& values);
  void close();

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t handle_ = kNone;
};

// ---------------------------------------------------------------- Stop

// The manager's Stop: SIGTERM on Linux and other POSIX systems (SIGINT, a terminal's
// Ctrl+C, is taken the same way). On Windows the manager ends the process at once with
// TerminateProcess, which no program can catch: what must survive Stop is written when it
// changes. A console's Ctrl+C or close there counts as a stop request.
void installStopHandler();
bool stopRequested();
// A handle that becomes readable (POSIX: a pipe's read end) or signalled (Windows: an
// event) once a stop is requested; -1 before installStopHandler().
std::intptr_t stopHandle();

}  // namespace vantrel::instrument
