#pragma once
// The aircraft the simulator flies: its id as a command can carry it, the rules that map
// what a simulator reports to a panel's id, and the tracker that says which command is due.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::link {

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

// What a simulator reported, cleaned and mapped by the rules; empty while nothing usable.
std::string aircraftId(const IdRules& rules, std::string_view reported);

}  // namespace vantrel::link
