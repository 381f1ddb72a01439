#include "link/XPlane.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace vantrel::link {

namespace xplane {

std::string littleEndian32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i)
    s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

std::uint32_t readLittleEndian32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i)
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}

std::optional<Beacon> parseBeacon(std::string_view b) {
  // "BECN\0", major, minor, host, version, role, port, then the computer's name.
  constexpr std::size_t kFixed = 5 + 1 + 1 + 4 + 4 + 4 + 2;
  if (b.size() < kFixed || b.substr(0, 5) != std::string_view("BECN\0", 5)) return std::nullopt;
  Beacon beacon;
  beacon.Major = static_cast<unsigned char>(b[5]);
  beacon.Minor = static_cast<unsigned char>(b[6]);
  beacon.Host = static_cast<std::int32_t>(readLittleEndian32(b, 7));
  beacon.Version = static_cast<std::int32_t>(readLittleEndian32(b, 11));
  beacon.Role = readLittleEndian32(b, 15);
  beacon.Port = static_cast<unsigned char>(b[19]) | (static_cast<unsigned char>(b[20]) << 8);
  if (beacon.Port == 0) return std::nullopt;
  const std::string_view rest = b.substr(kFixed);
  const std::size_t nul = rest.find('\0');
  std::string name(rest.substr(
      0, std::min<std::size_t>(nul == std::string_view::npos ? rest.size() : nul, 256)));
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) >= 127) c = '?';
  beacon.ComputerName = std::move(name);
  return beacon;
}

std::string subscribeRequest(std::int32_t frequency, std::int32_t index, std::string_view dataref) {
  if (dataref.empty() || dataref.size() > kMaxDatarefLength ||
      dataref.find('\0') != std::string_view::npos)
    return {};
  std::string packet("RREF\0", 5);
  packet += littleEndian32(static_cast<std::uint32_t>(frequency));
  packet += littleEndian32(static_cast<std::uint32_t>(index));
  packet += dataref;
  packet.resize(kRequestSize, '\0');
  return packet;
}

bool parseValues(std::string_view b, std::vector<IndexedValue>& out) {
  out.clear();
  if (b.size() < 5 || b.substr(0, 4) != "RREF") return false;
  for (std::size_t at = 5; at + 8 <= b.size(); at += 8) {
    const std::uint32_t bits = readLittleEndian32(b, at + 4);
    float value;
    static_assert(sizeof value == sizeof bits);
    std::memcpy(&value, &bits, sizeof value);
    out.push_back({static_cast<std::int32_t>(readLittleEndian32(b, at)), value});
  }
  return true;
}

bool ByteText::set(std::size_t index, float value) {
  if (index >= codes_.size()) return false;
  if (!std::isfinite(value) || value < 0 || value > 255) {
    codes_[index] = '?';
  } else {
    codes_[index] = static_cast<int>(std::lround(value));
  }
  return true;
}

std::optional<std::string> ByteText::text() const {
  std::string s;
  for (int c : codes_) {
    if (c < 0) return std::nullopt;
    if (c == 0) return s;
    s += static_cast<char>(c);
  }
  // No end within the elements asked for: the text may go on, and a cut name is no id.
  return std::nullopt;
}

void ByteText::clear() { std::fill(codes_.begin(), codes_.end(), -1); }

const std::vector<IdSource>& idSources() {
  static const std::vector<IdSource> sources = {
      {"icao", "sim/aircraft/view/acf_ICAO", 40},
      {"tailnum", "sim/aircraft/view/acf_tailnum", 40},
      {"title", "sim/aircraft/view/acf_ui_name", 250},
      {"file", "sim/aircraft/view/acf_relative_path", 256},
  };
  return sources;
}

const IdSource* findIdSource(std::string_view name) {
  for (const auto& s : idSources())
    if (name == s.Name) return &s;
  return nullptr;
}

std::string idFromText(std::string_view source, const std::string& text) {
  if (source != "file") return text;
  std::string name = text;
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".acf") == 0)
    name.resize(name.size() - 4);
  return name;
}

XPlaneSession::XPlaneSession(XPlaneSettings settings)
    : settings_(std::move(settings)),
      follower_(settings_.Tracker, settings_.Rules, "X-Plane"),
      idText_(settings_.Id ? settings_.Id->Length : 0),
      address_(settings_.Host),
      port_(settings_.Port) {
  if (!settings_.Id) {
    settings_.Id = findIdSource("icao");
    idText_ = ByteText(settings_.Id->Length);
  }
}

XPlaneSession::Budget& XPlaneSession::budgetOf(const std::string& address, std::int64_t nowMs) {
  // One budget per address asked; the oldest is forgotten when too many were asked, which
  // only hands a long-silent address a fresh wait.
  constexpr std::size_t kMaxBudgets = 64;
  if (budgets_.size() >= kMaxBudgets && budgets_.count(address) == 0) {
    auto oldest = std::min_element(budgets_.begin(), budgets_.end(), [](auto& a, auto& b) {
      return a.second.UsedMs < b.second.UsedMs;
    });
    budgets_.erase(oldest);
  }
  Budget& b = budgets_[address];
  if (!b.Used) b.NextMs = nowMs;
  return b;
}

void XPlaneSession::adopt(const std::string& address, int port, std::int64_t nowMs,
                          SessionOutput& out) {
  address_ = address;
  port_ = port;
  adoptedMs_ = nowMs;
  subscribed_ = false;
  answered_ = false;
  idText_.clear();
  out.Notes.push_back("X-Plane at " + address + ":" + std::to_string(port));
}

void XPlaneSession::beacon(std::string_view bytes, const std::string& from, const std::string& to,
                           std::int64_t nowMs, SessionOutput& out) {
  // A beacon sent to this computer alone could name any address: only the group's counts.
  if (!settings_.Host.empty() || to != kBeaconGroup) return;
  const auto b = parseBeacon(bytes);
  // External visuals (2) and instructor stations (3) announce themselves too; only the
  // simulator that flies the aircraft is followed.
  if (!b || b->Role == 2 || b->Role == 3) return;
  // A beacon looped back on this computer may carry no source address.
  const std::string address = from == "0.0.0.0" ? "127.0.0.1" : from;
  if (address == address_ && b->Port == port_) return;
  // Another simulator's beacon takes over only from one that has gone quiet, so two on one
  // network never make the link jump between them.
  const std::int64_t lastSign = answered_ ? std::max(lastDataMs_, adoptedMs_) : adoptedMs_;
  if (!address_.empty() && nowMs - lastSign < kTakeOverMs) return;
  adopt(address, b->Port, nowMs, out);
}

bool XPlaneSession::takeValues(const std::vector<IndexedValue>& pairs, std::int64_t nowMs) {
  const std::size_t sources = feedSources().size();
  bool ours = false;
  for (const auto& p : pairs) {
    if (p.Index >= 0 && static_cast<std::size_t>(p.Index) < sources) {
      follower_.values().setXPlane(static_cast<std::size_t>(p.Index), p.Value);
      ours = true;
    } else if (p.Index >= kIdIndexBase) {
      ours |= idText_.set(static_cast<std::size_t>(p.Index - kIdIndexBase), p.Value);
    }
  }
  if (!ours) return false;
  follower_.heard(nowMs);
  follower_.fresh();
  if (const auto text = idText_.text())
    follower_.reported(idFromText(settings_.Id->Name, *text), nowMs);
  return true;
}

void XPlaneSession::datagram(std::string_view bytes, const std::string& from, bool truncated,
                             std::int64_t nowMs, SessionOutput& out) {
  if (truncated || address_.empty() || from != address_ || !parseValues(bytes, pairs_)) {
    if (settings_.NoteIgnored)
      out.Notes.push_back("ignored " + std::to_string(bytes.size()) + " bytes from " + from);
    return;
  }
  if (!takeValues(pairs_, nowMs)) return;
  lastDataMs_ = nowMs;
  subscribed_ = true;
  answered_ = true;
  // It answers: the next silence is asked about soon again.
  Budget& b = budgetOf(address_, nowMs);
  b.WaitMs = kFirstRetryMs;
}

void XPlaneSession::subscribe(bool end, SessionOutput& out) {
  const auto& sources = feedSources();
  for (std::size_t i = 0; i < sources.size(); ++i)
    out.ToSimulator.push_back(
        {address_, port_,
         subscribeRequest(end ? 0 : kFeedRate, static_cast<std::int32_t>(i), sources[i].XPlane)});
  for (std::size_t i = 0; i < settings_.Id->Length; ++i) {
    const std::string element = std::string(settings_.Id->Dataref) + "[" + std::to_string(i) + "]";
    out.ToSimulator.push_back(
        {address_, port_,
         subscribeRequest(end ? 0 : kIdRate, kIdIndexBase + static_cast<std::int32_t>(i),
                          element)});
  }
  out.Notes.push_back(std::string(end ? "ended " : "sent ") +
                      std::to_string(sources.size() + settings_.Id->Length) + " subscriptions at " +
                      address_ + ":" + std::to_string(port_));
}

void XPlaneSession::tick(std::int64_t nowMs, SessionOutput& out) {
  const std::int64_t goneMs = settings_.Tracker.GoneAfterMs;
  const bool found = settings_.Host.empty();
  const std::int64_t lastSign = answered_ ? std::max(lastDataMs_, adoptedMs_) : adoptedMs_;
  // A simulator found by its beacon that has said nothing for the gone time is given up:
  // only a new beacon brings it back.
  if (found && !address_.empty() && nowMs - lastSign >= goneMs) {
    out.Notes.push_back("X-Plane at " + address_ + " is silent: no more requests");
    address_.clear();
    subscribed_ = false;
  }
  // Subscribe while no values arrive: at first, after a restart, when answers are late.
  if (!address_.empty() && (!answered_ || nowMs - lastDataMs_ > kFirstRetryMs)) {
    Budget& b = budgetOf(address_, nowMs);
    if (nowMs >= b.NextMs) {
      subscribe(false, out);
      b.Used = true;
      b.UsedMs = nowMs;
      b.NextMs = nowMs + b.WaitMs;
      b.WaitMs = std::min(b.WaitMs * 2, kLongestRetryMs);
    }
  }
  const bool wasPresent = follower_.present();
  follower_.step(nowMs, out);
  if (wasPresent && !follower_.present()) idText_.clear();
}

void XPlaneSession::end(SessionOutput& out) {
  if (!address_.empty() && subscribed_) subscribe(true, out);
}

std::int64_t XPlaneSession::nextWakeMs(std::int64_t nowMs) const {
  std::int64_t next = follower_.nextWakeMs(nowMs);
  if (!address_.empty()) {
    const auto b = budgets_.find(address_);
    if (b != budgets_.end()) next = std::min(next, std::max(nowMs, b->second.NextMs));
  }
  return next;
}

}  // namespace xplane

}  // namespace vantrel::link
