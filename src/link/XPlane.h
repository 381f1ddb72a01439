#pragma once
// X-Plane's UDP interface: the beacon that says where it is, the subscription requests for
// datarefs and the values it sends back; and the session that follows one X-Plane.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/Follower.h"
#include "link/Output.h"

namespace vantrel::link {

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
  // The text once every element up to its ending 0 is known; nullopt while one is missing
  // or when no 0 lies within the length.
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

// Follows one X-Plane: found by its beacon (or named by the user), subscribed to while its
// values do not arrive, and given up when it has been silent for the gone time.
struct XPlaneSettings {
  std::string Host;  // dotted IPv4 address named by the user; empty: found by the beacon
  int Port = kDefaultPort;
  const IdSource* Id = nullptr;  // what names the aircraft (default icao)
  TrackerOptions Tracker;
  IdRules Rules;
  // Say which packets were ignored (one note per packet).
  bool NoteIgnored = true;
};

class XPlaneSession {
 public:
  explicit XPlaneSession(XPlaneSettings settings);
  // A datagram on the beacon port: from is its sender, to the address it was sent to (only
  // what came to the beacon's multicast group is taken).
  void beacon(std::string_view bytes, const std::string& from, const std::string& to,
              std::int64_t nowMs, SessionOutput& out);
  // A datagram on the link's own port.
  void datagram(std::string_view bytes, const std::string& from, bool truncated, std::int64_t nowMs,
                SessionOutput& out);
  void tick(std::int64_t nowMs, SessionOutput& out);
  // Ends the subscriptions (the link is ending).
  void end(SessionOutput& out);
  std::int64_t nextWakeMs(std::int64_t nowMs) const;
  const std::string& simulatorAddress() const { return address_; }
  bool news() const { return follower_.news(); }

  // Index of the first element of the id's dataref; feed sources take 0 up.
  static constexpr std::int32_t kIdIndexBase = 1000;
  static constexpr int kFeedRate = 20;
  static constexpr int kIdRate = 5;
  // A simulator whose values do not arrive is asked again after this, then after twice as
  // long, up to the longest wait, per address, whatever arrives.
  static constexpr std::int64_t kFirstRetryMs = 2000;
  static constexpr std::int64_t kLongestRetryMs = 16000;
  // Another simulator's beacon takes over only from one that has been quiet this long.
  static constexpr std::int64_t kTakeOverMs = 3000;

 private:
  struct Budget {
    std::int64_t NextMs = 0;
    std::int64_t WaitMs = kFirstRetryMs;
    std::int64_t UsedMs = 0;
    bool Used = false;
  };
  void adopt(const std::string& address, int port, std::int64_t nowMs, SessionOutput& out);
  void subscribe(bool end, SessionOutput& out);
  bool takeValues(const std::vector<IndexedValue>& pairs, std::int64_t nowMs);
  Budget& budgetOf(const std::string& address, std::int64_t nowMs);

  XPlaneSettings settings_;
  Follower follower_;
  ByteText idText_;
  std::string address_;
  int port_ = kDefaultPort;
  std::int64_t lastDataMs_ = 0;
  std::int64_t adoptedMs_ = 0;
  bool subscribed_ = false;
  bool answered_ = false;  // values came from the simulator at address_
  std::map<std::string, Budget> budgets_;
  std::vector<IndexedValue> pairs_;
};

}  // namespace xplane

}  // namespace vantrel::link
