#include "runtime/Watchdog.h"

#include <algorithm>

namespace vantrel {

void Watchdog::add(Kind kind, std::string caption, ArgumentList arguments, std::size_t index,
                   bool started, bool watched) {
  Slot slot;
  slot.kind = kind;
  slot.caption = std::move(caption);
  slot.arguments = std::move(arguments);
  slot.index = index;
  slot.watched = watched;
  slot.state = started ? State::Running : State::NotStarted;
  slots_.push_back(std::move(slot));
}

void Watchdog::addRefused(Kind kind, std::string caption) {
  Slot slot;
  slot.kind = kind;
  slot.caption = std::move(caption);
  slot.watched = false;
  slot.state = State::NotStarted;
  slots_.push_back(std::move(slot));
}

int Watchdog::delayFor(int n) const {
  std::int64_t delay = std::max(0, policy_.firstDelayMs);
  for (int i = 1; i < n && delay < policy_.maxDelayMs; ++i) delay *= 2;
  return static_cast<int>(std::min<std::int64_t>(delay, policy_.maxDelayMs));
}

bool Watchdog::countCrash(Slot& slot, std::int64_t now, Report& report) const {
  const std::int64_t since = now - policy_.windowMs;
  slot.crashes.erase(std::remove_if(slot.crashes.begin(), slot.crashes.end(),
                                    [&](std::int64_t t) { return t <= since; }),
                     slot.crashes.end());
  slot.crashes.push_back(now);
  if (static_cast<int>(slot.crashes.size()) <= policy_.restartsPerWindow) {
    slot.state = State::Waiting;
    slot.restartAt = now + delayFor(static_cast<int>(slot.crashes.size()));
    return true;
  }
  slot.state = State::GivenUp;
  report.givenUp.push_back(slot.caption + " crashed " + std::to_string(slot.crashes.size()) +
                           " times within a minute and was left stopped");
  return false;
}

void Watchdog::lookAt(Slot& slot, ProcessHandle& handle, Platform& platform, std::int64_t now,
                      Report& report) const {
  const ProcessExit exit = platform.processExit(handle);
  if (exit.kind == ProcessExit::Kind::Running || exit.kind == ProcessExit::Kind::Unknown) return;
  report.changed = true;
  if (exit.kind == ProcessExit::Kind::Exited || !slot.watched) {
    // Closed by the user, or not to be watched: it stays as it is, and Stop still ends
    // what it left in its group.
    slot.state = State::Ended;
    return;
  }
  // The crashed program's helpers go with it, and its handle is let go of, before a
  // new copy starts.
  platform.terminateProcess(handle, 0);
  platform.closeProcess(handle);
  handle = 0;
  if (countCrash(slot, now, report))
    report.restarted.push_back(slot.caption + " ended by " + exit.description +
                               "; starting it again");
}

Watchdog::Report Watchdog::tick(Platform& platform, std::int64_t now,
                                std::vector<ProcessHandle>& processList) {
  Report report;
  for (Slot& slot : slots_) {
    if (slot.index >= processList.size()) continue;
    ProcessHandle& handle = processList[slot.index];
    if (slot.state == State::Running && handle != 0) lookAt(slot, handle, platform, now, report);
    if (slot.state == State::Waiting && now >= slot.restartAt) {
      const ProcessHandle fresh = platform.createProcess(slot.arguments);
      report.changed = true;
      if (fresh != 0) {
        handle = fresh;
        slot.state = State::Running;
        ++slot.restarts;
      } else {
        // A program that cannot be started again counts as one more crash.
        countCrash(slot, now, report);
      }
    }
  }
  return report;
}

RunCount Watchdog::count() const {
  RunCount c;
  for (const Slot& slot : slots_) {
    if (slot.kind == Kind::Background) continue;
    ++c.Expected;
    if (slot.state == State::Running) ++c.Running;
  }
  return c;
}

}  // namespace vantrel
