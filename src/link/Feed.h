#pragma once
// What the instruments read: the flight values by name, where each simulator keeps them,
// the range a value must lie in to be believed, and when the feed goes out.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::link {

// One value the instruments read, where each simulator keeps it and how it is converted
// (value * Scale + Offset) into the unit the instruments expect. A converted value outside
// Min..Max cannot be right for its name and is left out of the feed.
struct FeedSource {
  const char* Name;    // feed name: "ias"
  const char* Unit;    // what the instruments expect: "knots"
  const char* XPlane;  // dataref
  double XPlaneScale;
  double XPlaneOffset;
  const char* XPlaneNote;  // how the dataref becomes the unit, for the help; "" when as is
  const char* FlightGear;  // property path
  double FlightGearScale;
  double FlightGearOffset;
  double Min;
  double Max;
};
const std::vector<FeedSource>& feedSources();

// The latest value of each feed source; a value not yet reported, or last reported out of
// its range, stays out of the feed.
class FlightValues {
 public:
  FlightValues();
  // Raw simulator value of source index; false when it was not believed (and so dropped).
  bool setXPlane(std::size_t source, double raw);
  bool setFlightGear(std::size_t source, double raw);
  // "ias=95.2;alt=3500;..." in table order; empty when nothing is known.
  std::string feedText() const;
  void clear();

 private:
  bool set(std::size_t source, double value);
  std::vector<std::optional<double>> values_;
};

// When the feed goes out: as soon as new values are in, at most once per period on average
// (two may go out back to back, as a simulator sends one frame's values in pieces), and at
// least once per keep-alive while nothing changes (so an instrument started late gets values).
class FeedPacer {
 public:
  explicit FeedPacer(std::int64_t periodMs = 50, std::int64_t keepAliveMs = 1000)
      : periodMs_(periodMs), keepAliveMs_(keepAliveMs) {}
  void fresh() { fresh_ = true; }
  bool news() const { return fresh_; }
  // True when a feed is due at nowMs.
  bool due(std::int64_t nowMs) const;
  // True when a feed is due at nowMs; it then counts as sent.
  bool take(std::int64_t nowMs);
  // The earliest time take can say yes.
  std::int64_t nextAt() const;
  void reset();

 private:
  // The time owed to the rate at nowMs: one period per feed, at most two periods saved up.
  std::int64_t credit(std::int64_t nowMs) const;

  std::int64_t periodMs_;
  std::int64_t keepAliveMs_;
  bool fresh_ = false;
  bool sentOnce_ = false;
  std::int64_t lastMs_ = 0;
  std::int64_t creditMs_ = 0;  // at lastMs_, after the feed sent then
};

}  // namespace vantrel::link
