#pragma once
// The simulator link: what vantrel-link reads from a simulator's own network interface and
// what it sends on (aircraft ids to the command listener, needle values to the instruments).
// Everything here is bytes and text in, bytes and text out; the sockets are the caller's.
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::link {

// --- needle values ---------------------------------------------------------------------
// One value the instruments read, where each simulator keeps it and how it is converted
// (value * Scale + Offset) into the unit the instruments expect.
struct FeedSource {
  const char* Name;    // feed name: "ias"
  const char* Unit;    // what the instruments expect: "knots"
  const char* XPlane;  // dataref
  double XPlaneScale;
  double XPlaneOffset;
  const char* FlightGear;  // property path
  double FlightGearScale;
  double FlightGearOffset;
};
const std::vector<FeedSource>& feedSources();

// The latest value of each feed source; a value not yet reported stays out of the feed.
class FlightValues {
 public:
  FlightValues();
  // Raw simulator value of source index; non-finite values are ignored.
  void setXPlane(std::size_t source, double raw);
  void setFlightGear(std::size_t source, double raw);
  // "ias=95.2;alt=3500;..." in table order; empty when nothing is known.
  std::string feedText() const;
  void clear();

 private:
  void set(std::size_t source, double value);
  std::vector<std::optional<double>> values_;
};

// --- aircraft ids ----------------------------------------------------------------------
// Blanks and control characters off both ends; inside, characters that would change the
// meaning of a command datagram ("|", ":", '"'), control characters and bytes above 127
// are dropped; at most kMaxIdLength characters are kept.
constexpr std::size_t kMaxIdLength = 64;
std::string cleanAircraftId(std::string_view raw);

// "*" any run of characters (also none), "?" exactly one; everything else matches itself,
// case-sensitively.
bool wildcardMatch(std::string_view pattern, std::string_view text);

struct IdRule {
  std::string Pattern;
  std::string Id;
};

// "PATTERN = ID" lines; blank lines and lines beginning with "#" or ";" are comments.
// The first rule whose pattern matches the reported id gives the id sent.
class IdRules {
 public:
  // False, with the reason (and its line number) in error, for a line that is not a rule;
  // nothing is kept then.
  bool parse(const std::string& text, std::string& error);
  std::string map(const std::string& reported) const;
  const std::vector<IdRule>& rules() const { return rules_; }

 private:
  std::vector<IdRule> rules_;
};
constexpr std::size_t kMaxRulesFileBytes = 256 * 1024;
constexpr std::size_t kMaxRules = 2000;

// Follows what the simulator reports and says what to send to the command listener.
struct TrackerOptions {
  bool StopWhenGone = false;
  std::int64_t GoneAfterMs = 5000;
  // An id is sent once it has stayed the same this long, so a name that arrives in pieces
  // is never sent half-way.
  std::int64_t SettleMs = 400;
};

class AircraftTracker {
 public:
  explicit AircraftTracker(TrackerOptions options = {}) : options_(options) {}
  // Any packet of the simulator's that made sense.
  void heard(std::int64_t nowMs);
  // The id it reports now (after cleaning and the rules); empty while not known.
  void reported(const std::string& id, std::int64_t nowMs);
  // The command datagram due now, or empty text.
  std::string poll(std::int64_t nowMs);
  bool present() const { return present_; }
  const std::string& sentId() const { return sentId_; }

 private:
  TrackerOptions options_;
  bool present_ = false;
  bool announce_ = false;   // (re)appeared: the id goes out even when unchanged
  bool needStart_ = false;  // a Stop went out: the next id brings the panel back
  std::int64_t lastHeardMs_ = 0;
  std::string candidate_;
  std::int64_t candidateSinceMs_ = 0;
  std::string sentId_;
};

// --- X-Plane's UDP interface -------------------------------------------------------------
namespace xplane {

constexpr const char* kBeaconGroup = "239.255.1.1";
constexpr int kBeaconPort = 49707;
constexpr int kDefaultPort = 49000;
constexpr std::size_t kRequestSize = 413;
constexpr std::size_t kMaxDatarefLength = 399;  // 400 bytes with the ending NUL

struct Beacon {
  int Major = 0;
  int Minor = 0;
  std::int32_t Host = 0;
  std::int32_t Version = 0;
  std::uint32_t Role = 0;
  int Port = 0;
  std::string ComputerName;
};
// nullopt for anything that is not a whole beacon with a usable port.
std::optional<Beacon> parseBeacon(std::string_view bytes);

// "RREF\0", frequency, index, the dataref padded with NULs; empty when the name is too long.
std::string subscribeRequest(std::int32_t frequency, std::int32_t index, std::string_view dataref);

struct IndexedValue {
  std::int32_t Index;
  float Value;
};
// The pairs of an "RREF" reply (a trailing part of a pair is ignored); false, with out
// empty, for anything else.
bool parseValues(std::string_view bytes, std::vector<IndexedValue>& out);

// Decoding helpers shared with the test double.
std::string littleEndian32(std::uint32_t v);
std::uint32_t readLittleEndian32(std::string_view bytes, std::size_t at);

// A byte-array dataref received one element per subscription: each value a character
// code, 0 ending the text.
class ByteText {
 public:
  explicit ByteText(std::size_t length = 0) : codes_(length, -1) {}
  std::size_t length() const { return codes_.size(); }
  // False when index is not one of ours.
  bool set(std::size_t index, float value);
  // The text once every element before its end is known.
  std::optional<std::string> text() const;
  void clear();

 private:
  std::vector<int> codes_;
};

// What the aircraft id is taken from: the dataref and how many elements it has.
struct IdSource {
  const char* Name;
  const char* Dataref;
  std::size_t Length;
};
const std::vector<IdSource>& idSources();
const IdSource* findIdSource(std::string_view name);
// "file": the path's last part without ".acf".
std::string idFromText(std::string_view source, const std::string& text);

}  // namespace xplane

// --- FlightGear's property server --------------------------------------------------------
namespace flightgear {

constexpr int kDefaultPort = 5401;
constexpr std::size_t kMaxLine = 4096;

struct IdSource {
  const char* Name;
  const char* Path;
};
const std::vector<IdSource>& idSources();
const IdSource* findIdSource(std::string_view name);

// Cuts a byte stream into lines (LF, a CR before it dropped). A line longer than kMaxLine
// is dropped whole; so is a line still open when reset.
class LineReader {
 public:
  void take(std::string_view chunk, std::vector<std::string>& lines);
  void reset();

 private:
  std::string partial_;
  bool skipping_ = false;
};

// One connection in data mode: what to send, and what each line that comes back means.
class PropertySession {
 public:
  explicit PropertySession(std::vector<std::string> paths);
  // "data", then a get and a subscribe for every path.
  std::string opening();
  // A get of path, or empty text while too many answers are outstanding.
  std::string probe(const std::string& path);
  // The property and value a line carries (a pushed change or a get's answer), if any.
  std::optional<std::pair<std::string, std::string>> take(const std::string& line);
  std::size_t outstanding() const { return expected_.size(); }

  static constexpr std::size_t kMaxOutstanding = 256;

 private:
  struct Expected {
    bool Echo;  // the echo of a subscribe, else a get's answer
    std::string Path;
  };
  std::vector<std::string> paths_;
  std::set<std::string> watched_;
  std::deque<Expected> expected_;
};

}  // namespace flightgear

}  // namespace vantrel::link
