#pragma once
// The cockpit roster: every Vantrel with its remote page on announces itself on the
// multicast group, on a port of its own that the command listener never sees. What comes
// in is untrusted: an announcement is small and checked field by field, a peer is kept only
// while it is heard, and the table never holds more than kMaxPeers.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// The UDP port of the announcements (not the command listener's).
constexpr int kRosterPort = 48070;
// An announcement is one datagram of at most this many bytes.
constexpr std::size_t kMaxAnnouncement = 1400;

// What one PC tells the others, and what the page shows of it.
struct PcState {
  std::string Computer;
  std::string Version;
  std::string Panel;  // the current panel; empty when none
  bool Running = false;
  int InstrumentsRunning = 0;
  int InstrumentsExpected = 0;
  std::vector<std::string> Panels;  // the panel names of that PC
  std::string Page;                 // "http://address:port" when its page is on
  bool operator==(const PcState&) const = default;
};

// A computer name the roster and the addressed commands accept: 1 to 63 letters, digits,
// '-', '_' or '.'.
bool isComputerName(const std::string& name);

// The datagram for state, at most kMaxAnnouncement bytes: panel names that do not fit are
// left out (the list is cut, never a name).
std::string encodeAnnouncement(const PcState& state);
// nullopt for anything that is not a well-formed announcement within the limits.
std::optional<PcState> decodeAnnouncement(const std::string& bytes);

// The other PCs as last heard. Not thread-safe: its owner guards it.
class Roster {
 public:
  static constexpr std::size_t kMaxPeers = 32;
  static constexpr std::int64_t kDropAfterMs = 10000;
  // A peer's announcements closer together than this are ignored (a flood changes nothing).
  static constexpr std::int64_t kMinIntervalMs = 100;

  explicit Roster(std::string ownName = {}) : own_(std::move(ownName)) {}
  // True when the table changed. The PC's own announcements and a new peer beyond kMaxPeers
  // are ignored.
  bool heard(const PcState& state, std::int64_t nowMs);
  // Drops the peers not heard for kDropAfterMs; true when one was dropped.
  bool expire(std::int64_t nowMs);
  // By name.
  std::vector<PcState> peers() const;
  const PcState* find(const std::string& computer) const;

 private:
  struct Entry {
    PcState state;
    std::int64_t lastMs = 0;
  };
  std::string own_;
  std::map<std::string, Entry> peers_;  // by the name in lower case
};

// ASCII lower case, for computer names.
std::string lowerName(const std::string& name);

}  // namespace vantrel
