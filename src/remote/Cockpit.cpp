#include "remote/Cockpit.h"

#include <chrono>

namespace vantrel {

void Cockpit::changed() {
  ++generation_;
  cv_.notify_all();
}

bool Cockpit::setLocal(const PcState& state) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state == local_) return false;
  local_ = state;
  changed();
  return true;
}

bool Cockpit::editLocal(const std::function<void(PcState&)>& edit) {
  std::lock_guard<std::mutex> lock(mutex_);
  PcState state = local_;
  edit(state);
  if (state == local_) return false;
  local_ = std::move(state);
  changed();
  return true;
}

void Cockpit::heard(const PcState& state, std::int64_t nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (roster_.heard(state, nowMs)) changed();
}

void Cockpit::expire(std::int64_t nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (roster_.expire(nowMs)) changed();
}

bool Cockpit::knows(const std::string& computer) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lowerName(computer) == lowerName(local_.Computer) || roster_.find(computer) != nullptr;
}

Cockpit::View Cockpit::view() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {local_, roster_.peers(), generation_};
}

Cockpit::View Cockpit::waitForChange(std::uint64_t seen, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
               [&] { return closed_ || generation_ != seen; });
  return {local_, roster_.peers(), generation_};
}

void Cockpit::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  cv_.notify_all();
}

bool Cockpit::closed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

}  // namespace vantrel
