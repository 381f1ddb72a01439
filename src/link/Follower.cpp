#include "link/Follower.h"

#include <algorithm>
#include <utility>

namespace vantrel::link {

Follower::Follower(TrackerOptions options, IdRules rules, std::string simulatorName)
    : options_(options),
      rules_(std::move(rules)),
      name_(std::move(simulatorName)),
      tracker_(options) {}

void Follower::reported(std::string_view raw, std::int64_t nowMs) {
  tracker_.reported(aircraftId(rules_, raw), nowMs);
}

void Follower::step(std::int64_t nowMs, SessionOutput& out) {
  const bool wasPresent = tracker_.present();
  if (std::string command = tracker_.poll(nowMs); !command.empty())
    out.Commands.push_back(std::move(command));
  if (wasPresent && !tracker_.present()) {
    out.Notes.push_back(name_ + " is silent");
    values_.clear();
    pacer_.reset();
  }
  if (!tracker_.present()) return;
  // The text is made only when it may go out: a step runs for every packet.
  if (!pacer_.due(nowMs)) return;
  std::string text = values_.feedText();
  const bool news = pacer_.news();
  if (text.empty() || !pacer_.take(nowMs)) return;
  out.Feeds.push_back(std::move(text));
  out.FeedNews = out.FeedNews || news;
}

std::int64_t Follower::nextWakeMs(std::int64_t nowMs) const {
  // The tracker looks again when an id may have settled and when silence may count as gone.
  std::int64_t next = nowMs + std::min<std::int64_t>(options_.SettleMs, 100);
  if (tracker_.present()) next = std::min(next, std::max(nowMs, pacer_.nextAt()));
  return next;
}

}  // namespace vantrel::link
