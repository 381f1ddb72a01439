#pragma once
// FlightGear's property server (its telnet interface): the lines it answers with, and the
// session that reads one FlightGear's values over one connection.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/Follower.h"
#include "link/Output.h"

namespace vantrel::link {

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

// An answer to "get" in the server's prompt mode: "<path> = '<value>' (<type>)", after
// any prompts ("/> ") the server wrote before it. Anything else (an error line, an echo, a
// prompt alone) is no answer.
struct Answer {
  std::string Path;
  std::string Value;
  std::string Type;
};
std::optional<Answer> parseAnswer(std::string_view line);
// A property value as a number: decimal text, or true/false.
std::optional<double> propertyNumber(std::string_view text);

struct FlightGearSettings {
  const IdSource* Id = nullptr;  // what names the aircraft (default aircraft)
  TrackerOptions Tracker;
  IdRules Rules;
  // How often every path is asked for.
  std::int64_t PeriodMs = 50;
  // A running server that leaves a question unanswered this long has stalled: the
  // connection is given up and a new one made, so no answer of the old one is ever read.
  std::int64_t StallMs = 3000;
  // A server that accepted the connection may still be loading: the first answer is
  // awaited this long on that one connection.
  std::int64_t LoadWaitMs = 240000;
  // Waits before connecting again: doubled after each failure up to the longest.
  std::int64_t FirstRetryMs = 1000;
  std::int64_t LongestRetryMs = 8000;
};

// Every path is read with "get" (a subscription is refused on tied properties), in prompt
// mode, where each answer names its property: an answer is taken only for a question that
// is still open on this connection, and for its own property.
class FlightGearSession {
 public:
  enum class State { Idle, Waiting, Running };
  explicit FlightGearSession(FlightGearSettings settings);
  bool wantsConnection(std::int64_t nowMs) const;
  void connected(std::int64_t nowMs, SessionOutput& out);
  void connectFailed(const std::string& why, std::int64_t nowMs, SessionOutput& out);
  void received(std::string_view bytes, std::int64_t nowMs, SessionOutput& out);
  // The server ended the connection.
  void closed(std::int64_t nowMs, SessionOutput& out);
  void tick(std::int64_t nowMs, SessionOutput& out);
  std::int64_t nextWakeMs(std::int64_t nowMs) const;
  State state() const { return state_; }
  bool news() const { return follower_.news(); }
  std::size_t outstanding() const { return asked_.size(); }
  const std::vector<std::string>& paths() const { return paths_; }

 private:
  void take(const std::string& line, std::int64_t nowMs, SessionOutput& out);
  bool match(const Answer& answer, SessionOutput& out);
  void use(const Answer& answer, std::int64_t nowMs);
  void ask(std::int64_t nowMs, SessionOutput& out);
  void drop(const std::string& why, std::int64_t nowMs, SessionOutput& out);

  FlightGearSettings settings_;
  Follower follower_;
  std::vector<std::string> paths_;  // the feed's, then the id's
  State state_ = State::Idle;
  LineReader reader_;
  std::deque<std::string> asked_;  // paths asked for on this connection, not yet answered
  std::int64_t connectedMs_ = 0;
  std::int64_t lastAnswerMs_ = 0;
  std::int64_t nextAskMs_ = 0;
  std::int64_t nextConnectMs_ = 0;
  std::int64_t retryMs_ = 0;
  int ignoredNoted_ = 0;
};

}  // namespace flightgear

}  // namespace vantrel::link
