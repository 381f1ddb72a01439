#include "remote/Roster.h"

#include <nlohmann/json.hpp>

namespace vantrel {

namespace {

const char* const kMagic = "VANTREL-ROSTER 1\n";
constexpr std::size_t kMaxText = 128;
constexpr std::size_t kMaxPanels = 64;
constexpr int kMaxCount = 10000;

bool printable(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

bool text(const nlohmann::json& j, const char* key, std::string& out, bool required) {
  const auto it = j.find(key);
  if (it == j.end()) return !required;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return out.size() <= kMaxText && printable(out);
}

}  // namespace

std::string lowerName(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool isComputerName(const std::string& name) {
  if (name.empty() || name.size() > 63) return false;
  for (const char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::string encodeAnnouncement(const PcState& s) {
  nlohmann::json j = {{"computer", s.Computer},
                      {"version", s.Version},
                      {"panel", s.Panel},
                      {"running", s.Running},
                      {"instruments", {s.InstrumentsRunning, s.InstrumentsExpected}},
                      {"page", s.Page},
                      {"panels", nlohmann::json::array()}};
  const auto dump = [&] {
    return kMagic + j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  std::string out = dump();
  for (const std::string& name : s.Panels) {
    if (name.size() > kMaxText || j["panels"].size() >= kMaxPanels) continue;
    j["panels"].push_back(name);
    std::string longer = dump();
    if (longer.size() > kMaxAnnouncement) {
      j["panels"].erase(j["panels"].size() - 1);
      break;
    }
    out = std::move(longer);
  }
  return out;
}

namespace {

bool readRunning(const nlohmann::json& j, PcState& s) {
  const auto it = j.find("running");
  if (it == j.end()) return true;
  if (!it->is_boolean()) return false;
  s.Running = it->get<bool>();
  return true;
}

bool readInstruments(const nlohmann::json& j, PcState& s) {
  const auto it = j.find("instruments");
  if (it == j.end()) return true;
  if (!it->is_array() || it->size() != 2) return false;
  for (const auto& n : *it)
    if (!n.is_number_integer() || n.get<long long>() < 0 || n.get<long long>() > kMaxCount)
      return false;
  s.InstrumentsRunning = (*it)[0].get<int>();
  s.InstrumentsExpected = (*it)[1].get<int>();
  return true;
}

bool readPanels(const nlohmann::json& j, PcState& s) {
  const auto it = j.find("panels");
  if (it == j.end()) return true;
  if (!it->is_array() || it->size() > kMaxPanels) return false;
  for (const auto& n : *it) {
    if (!n.is_string()) return false;
    std::string name = n.get<std::string>();
    if (name.size() > kMaxText || !printable(name)) return false;
    s.Panels.push_back(std::move(name));
  }
  return true;
}

}  // namespace

std::optional<PcState> decodeAnnouncement(const std::string& bytes) {
  const std::string magic = kMagic;
  if (bytes.size() > kMaxAnnouncement || bytes.compare(0, magic.size(), magic) != 0)
    return std::nullopt;
  const nlohmann::json j = nlohmann::json::parse(bytes.begin() + static_cast<long>(magic.size()),
                                                 bytes.end(), nullptr, false);
  if (!j.is_object()) return std::nullopt;
  PcState s;
  const bool ok = text(j, "computer", s.Computer, true) && isComputerName(s.Computer) &&
                  text(j, "version", s.Version, false) && text(j, "panel", s.Panel, false) &&
                  text(j, "page", s.Page, false) && readRunning(j, s) && readInstruments(j, s) &&
                  readPanels(j, s);
  if (!ok) return std::nullopt;
  return s;
}

bool Roster::heard(const PcState& state, std::int64_t nowMs) {
  const std::string key = lowerName(state.Computer);
  if (key == lowerName(own_)) return false;
  auto it = peers_.find(key);
  if (it == peers_.end()) {
    if (peers_.size() >= kMaxPeers) return false;
    peers_[key] = {state, nowMs};
    return true;
  }
  if (nowMs - it->second.lastMs < kMinIntervalMs && nowMs >= it->second.lastMs) return false;
  it->second.lastMs = nowMs;
  if (it->second.state == state) return false;
  it->second.state = state;
  return true;
}

bool Roster::expire(std::int64_t nowMs) {
  return std::erase_if(peers_,
                       [&](const auto& p) { return nowMs - p.second.lastMs > kDropAfterMs; }) > 0;
}

std::vector<PcState> Roster::peers() const {
  std::vector<PcState> out;
  for (const auto& [key, entry] : peers_) out.push_back(entry.state);
  return out;
}

const PcState* Roster::find(const std::string& computer) const {
  const auto it = peers_.find(lowerName(computer));
  return it == peers_.end() ? nullptr : &it->second.state;
}

}  // namespace vantrel
