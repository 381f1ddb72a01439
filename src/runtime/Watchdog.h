#pragma once
// The watchdog of a running panel: a program that crashes is started again with the same
// command line after a short delay that grows with each crash, and left stopped once it
// crashes too often; one that ends by itself stays ended. It looks only when ticked, on
// the thread that starts and stops the panel, so a Stop never races a restart: Stop
// clears it first, and nothing is started by a watchdog that holds nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace vantrel {

struct WatchPolicy {
  int firstDelayMs = 500;     // before the first restart
  int maxDelayMs = 8000;      // the delay doubles with each crash up to this
  int restartsPerWindow = 3;  // a crash beyond this many in the window is given up on
  int windowMs = 60000;
};

// Programs of the panel that run, of those the panel meant to run.
struct RunCount {
  int Running = 0;
  int Expected = 0;
  bool operator==(const RunCount&) const = default;
};

class Watchdog {
 public:
  enum class Kind { Background, Instrument, Application };
  enum class State { Running, Waiting, GivenUp, Ended, NotStarted };

  struct Slot {
    Kind kind = Kind::Instrument;
    std::string caption;                    // what a user calls it
    ArgumentList arguments{std::string()};  // started again as they are
    std::size_t index = 0;                  // its place in the process list
    bool watched = true;
    State state = State::Running;
    std::vector<std::int64_t> crashes;  // when, within the window
    std::int64_t restartAt = 0;
    int restarts = 0;
  };

  // What one tick did, in words for the status line.
  struct Report {
    std::vector<std::string> restarted;  // "Attitude restarted after signal 11 (SIGSEGV)"
    std::vector<std::string> givenUp;    // "Attitude crashed 4 times in a minute: left stopped"
    bool changed = false;                // the process list or the count changed
  };

  explicit Watchdog(WatchPolicy policy = {}) : policy_(policy) {}

  // Forgets every slot; nothing is started after this until the next add.
  void clear() { slots_.clear(); }
  bool empty() const { return slots_.empty(); }
  // A program the start launched: processList[index] is its handle, or it could not be
  // started (handle 0, NotStarted; it counts as expected). watched: restarted on a crash.
  void add(Kind kind, std::string caption, ArgumentList arguments, std::size_t index, bool started,
           bool watched);
  // A program the start meant to run but refused; counted as expected only.
  void addRefused(Kind kind, std::string caption);

  // Looks at every slot once at the time now: a crash of a watched program frees its
  // handle (ending what it left in its group) and schedules its restart; a restart that is
  // due is started and its handle put back into processList.
  Report tick(Platform& platform, std::int64_t now, std::vector<ProcessHandle>& processList);

  // Instruments and application rows (the background is not counted).
  RunCount count() const;
  const std::vector<Slot>& entries() const { return slots_; }
  // The delay before the restart that follows crash number n (1, 2, ...).
  int delayFor(int n) const;

 private:
  // Counts a crash at now; false once the program crashed too often to try again.
  bool countCrash(Slot& slot, std::int64_t now, Report& report) const;
  // A running slot's program, looked at: one that crashed is ended and let go of (handle
  // 0), and its restart scheduled.
  void lookAt(Slot& slot, ProcessHandle& handle, Platform& platform, std::int64_t now,
              Report& report) const;

  WatchPolicy policy_;
  std::vector<Slot> slots_;
};

}  // namespace vantrel
