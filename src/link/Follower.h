#pragma once
// What both simulator sessions share: the aircraft tracker, the flight values and the
// pacing of the feed.
#include <cstdint>
#include <string>
#include <string_view>

#include "link/Aircraft.h"
#include "link/Feed.h"
#include "link/Output.h"

namespace vantrel::link {

class Follower {
 public:
  Follower(TrackerOptions options, IdRules rules, std::string simulatorName);
  // A packet or answer of the simulator's that made sense.
  void heard(std::int64_t nowMs) { tracker_.heard(nowMs); }
  // The aircraft as the simulator reports it (before cleaning and rules).
  void reported(std::string_view raw, std::int64_t nowMs);
  FlightValues& values() { return values_; }
  // New values are in: the feed goes out at the next step that may send it.
  void fresh() { pacer_.fresh(); }
  // New values are in that have not gone out yet.
  bool news() const { return pacer_.news(); }
  // The command and the feed due now.
  void step(std::int64_t nowMs, SessionOutput& out);
  std::int64_t nextWakeMs(std::int64_t nowMs) const;
  bool present() const { return tracker_.present(); }
  const TrackerOptions& options() const { return options_; }

 private:
  TrackerOptions options_;
  IdRules rules_;
  std::string name_;
  AircraftTracker tracker_;
  FlightValues values_;
  FeedPacer pacer_;
};

}  // namespace vantrel::link
