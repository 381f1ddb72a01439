#include "link/FlightGear.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace vantrel::link {

namespace flightgear {

const std::vector<IdSource>& idSources() {
  static const std::vector<IdSource> sources = {
      {"aircraft", "/sim/aircraft"},
      {"description", "/sim/description"},
  };
  return sources;
}

const IdSource* findIdSource(std::string_view name) {
  for (const auto& s : idSources())
    if (name == s.Name) return &s;
  return nullptr;
}

void LineReader::take(std::string_view chunk, std::vector<std::string>& lines) {
  for (char c : chunk) {
    if (c == '\n') {
      if (!skipping_) {
        if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
        lines.push_back(std::move(partial_));
      }
      partial_.clear();
      skipping_ = false;
    } else if (!skipping_) {
      if (partial_.size() == kMaxLine) {
        partial_.clear();
        skipping_ = true;
      } else {
        partial_ += c;
      }
    }
  }
}

void LineReader::reset() {
  partial_.clear();
  skipping_ = false;
}

std::optional<Answer> parseAnswer(std::string_view line) {
  while (line.substr(0, 3) == "/> ") line.remove_prefix(3);
  const std::size_t equals = line.find(" = '");
  const std::size_t typeAt = line.rfind("' (");
  if (line.empty() || line[0] != '/' || equals == std::string_view::npos ||
      typeAt == std::string_view::npos || typeAt < equals + 3 || line.back() != ')')
    return std::nullopt;
  Answer a;
  a.Path = std::string(line.substr(0, equals));
  a.Value = std::string(line.substr(equals + 4, typeAt - equals - 4));
  a.Type = std::string(line.substr(typeAt + 3, line.size() - typeAt - 4));
  if (a.Path.find(' ') != std::string::npos || a.Type.empty()) return std::nullopt;
  return a;
}

std::optional<double> propertyNumber(std::string_view text) {
  if (text == "true") return 1.0;
  if (text == "false") return 0.0;
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  double v = 0;
  const auto [end, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || end != last || first == last) return std::nullopt;
  return v;
}

FlightGearSession::FlightGearSession(FlightGearSettings settings)
    : settings_(std::move(settings)), follower_(settings_.Tracker, settings_.Rules, "FlightGear") {
  if (!settings_.Id) settings_.Id = findIdSource("aircraft");
  for (const auto& s : feedSources()) paths_.push_back(s.FlightGear);
  paths_.push_back(settings_.Id->Path);
  retryMs_ = settings_.FirstRetryMs;
}

bool FlightGearSession::wantsConnection(std::int64_t nowMs) const {
  return state_ == State::Idle && nowMs >= nextConnectMs_;
}

void FlightGearSession::connected(std::int64_t nowMs, SessionOutput& out) {
  state_ = State::Waiting;
  reader_.reset();
  asked_.clear();
  connectedMs_ = nowMs;
  ignoredNoted_ = 0;
  // One question until it answers: a server that is still loading gets nothing to pile up.
  asked_.push_back(settings_.Id->Path);
  out.ToStream += std::string("get ") + settings_.Id->Path + "\r\n";
  out.Notes.push_back("connected; waiting for the first answer");
}

void FlightGearSession::connectFailed(const std::string& why, std::int64_t nowMs,
                                      SessionOutput& out) {
  out.Notes.push_back("no property server: " + why + "; again in " +
                      std::to_string(retryMs_ / 1000.0).substr(0, 3) + " s");
  nextConnectMs_ = nowMs + retryMs_;
  retryMs_ = std::min(retryMs_ * 2, settings_.LongestRetryMs);
}

void FlightGearSession::drop(const std::string& why, std::int64_t nowMs, SessionOutput& out) {
  out.CloseStream = true;
  state_ = State::Idle;
  asked_.clear();
  reader_.reset();
  connectFailed(why, nowMs, out);
}

void FlightGearSession::closed(std::int64_t nowMs, SessionOutput& out) {
  drop("the property server closed the connection", nowMs, out);
}

void FlightGearSession::received(std::string_view bytes, std::int64_t nowMs, SessionOutput& out) {
  if (state_ == State::Idle) return;
  std::vector<std::string> lines;
  reader_.take(bytes, lines);
  for (const auto& line : lines) take(line, nowMs, out);
}

bool FlightGearSession::match(const Answer& answer, SessionOutput& out) {
  const auto at = std::find(asked_.begin(), asked_.end(), answer.Path);
  if (at == asked_.end()) return false;
  // The server answers in order: questions before this one will not be answered any more.
  for (auto skipped = asked_.begin(); skipped != at; ++skipped)
    out.Notes.push_back("no answer to get " + *skipped);
  asked_.erase(asked_.begin(), at + 1);
  return true;
}

void FlightGearSession::use(const Answer& answer, std::int64_t nowMs) {
  follower_.heard(nowMs);
  // "unknown" (or "none"): the property does not exist (in this aircraft); it stays out.
  if (answer.Type == "unknown" || answer.Type == "none") return;
  if (answer.Path == settings_.Id->Path) {
    follower_.reported(answer.Value, nowMs);
    return;
  }
  const auto& sources = feedSources();
  const auto v = propertyNumber(answer.Value);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (answer.Path != sources[i].FlightGear) continue;
    // A value goes out as soon as it is in: FlightGear sends a round's answers over
    // several of its frames, and waiting for the whole round would delay the first ones.
    if (v && follower_.values().setFlightGear(i, *v)) follower_.fresh();
  }
}

void FlightGearSession::take(const std::string& line, std::int64_t nowMs, SessionOutput& out) {
  const auto answer = parseAnswer(line);
  if (!answer || !match(*answer, out)) {
    // Error lines, echoes, prompts, answers to nothing we asked: never a value nor an id.
    constexpr int kMaxNoted = 20;
    if (!line.empty() && line != "/> " && ignoredNoted_ < kMaxNoted) {
      ++ignoredNoted_;
      out.Notes.push_back("ignored line: " + line.substr(0, 120));
    }
    return;
  }
  lastAnswerMs_ = nowMs;
  if (state_ == State::Waiting) {
    state_ = State::Running;
    retryMs_ = settings_.FirstRetryMs;
    nextAskMs_ = nowMs;
    out.Notes.push_back("FlightGear answers (after " +
                        std::to_string((nowMs - connectedMs_) / 1000) + " s)");
  }
  use(*answer, nowMs);
}

void FlightGearSession::ask(std::int64_t nowMs, SessionOutput& out) {
  // At most two rounds open: one on its way back while the next is asked, so the server's
  // own rate is met without questions piling up.
  if (nowMs < nextAskMs_ || asked_.size() + paths_.size() > 2 * paths_.size()) return;
  if (asked_.empty()) lastAnswerMs_ = nowMs;
  for (const auto& p : paths_) {
    out.ToStream += "get " + p + "\r\n";
    asked_.push_back(p);
  }
  nextAskMs_ = std::max(nextAskMs_ + settings_.PeriodMs, nowMs);
}

void FlightGearSession::tick(std::int64_t nowMs, SessionOutput& out) {
  if (state_ == State::Waiting && nowMs - connectedMs_ >= settings_.LoadWaitMs)
    drop("no answer " + std::to_string(settings_.LoadWaitMs / 1000) + " s after connecting", nowMs,
         out);
  if (state_ == State::Running && !asked_.empty() && nowMs - lastAnswerMs_ >= settings_.StallMs)
    drop("no answer for " + std::to_string(settings_.StallMs / 1000) + " s", nowMs, out);
  if (state_ == State::Running) ask(nowMs, out);
  follower_.step(nowMs, out);
}

std::int64_t FlightGearSession::nextWakeMs(std::int64_t nowMs) const {
  std::int64_t next = follower_.nextWakeMs(nowMs);
  if (state_ == State::Idle) next = std::min(next, std::max(nowMs, nextConnectMs_));
  if (state_ == State::Running) next = std::min(next, std::max(nowMs, nextAskMs_));
  return next;
}

}  // namespace flightgear

}  // namespace vantrel::link
