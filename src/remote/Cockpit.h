#pragma once
// What the page and the roster share between their threads: this PC's state as the
// user-interface thread last reported it, the roster, and a count of changes that the
// pushed state waits on.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "remote/Roster.h"

namespace vantrel {

class Cockpit {
 public:
  struct View {
    PcState local;
    std::vector<PcState> peers;
    std::uint64_t generation = 0;
  };

  explicit Cockpit(const std::string& ownName) : roster_(ownName) {}
  // True when it changed.
  bool setLocal(const PcState& state);
  // Changes part of this PC's state in place; true when that changed it.
  bool editLocal(const std::function<void(PcState&)>& edit);
  void heard(const PcState& state, std::int64_t nowMs);
  void expire(std::int64_t nowMs);
  bool knows(const std::string& computer) const;
  View view() const;
  // Waits at most timeoutMs for a generation other than seen (or a close).
  View waitForChange(std::uint64_t seen, int timeoutMs);
  // Wakes every waiter for good.
  void close();
  bool closed() const;

 private:
  void changed();  // mutex held

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  PcState local_;
  Roster roster_;
  std::uint64_t generation_ = 1;
  bool closed_ = false;
};

}  // namespace vantrel
