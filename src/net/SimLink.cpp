/*
 * Turns what a simulator reports into what vantrel-link sends on: raw values are scaled into a
 * feed text, reported aircraft ids are cleaned and mapped through wildcard rules, and
 * AircraftTracker decides from presence and id timing which command datagram is due. For X-Plane
 * it builds and reads the binary beacon, subscribe and reply packets. For FlightGear it cuts the
 * property server's byte stream into lines, and PropertySession keeps a queue of the replies it
 * expects, in the order its requests were sent, so each answer can be matched to its get.
 * FlightValues indexes its slots by position in the feedSources table.
 */
#include "net/SimLink.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vantrel::link {

namespace {

// The fuel entry's X-Plane scale is the inverse of this, so a raw reading of 272 becomes 272 /
// 2.72 = 100 gallons.
constexpr double kKgPerUsGallonAvgas = 2.72;

// Covers space, every byte below it and DEL.
bool isBlankOrControl(unsigned char c) { return c <= 32 || c == 127; }

std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && isBlankOrControl(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && isBlankOrControl(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// Two fixed decimals, then trailing zeros and a bare point are cut. The loop stops at the point,
// so 100 gives "100.00", then "100.", then "100" and never "1". A number too long for the buffer
// comes out as "0".
std::string number(double v) {
  char buffer[64];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 2);
  if (ec != std::errc()) return "0";
  std::string s(buffer, end);
  // 95.20 -> 95.2, 3500.00 -> 3500
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A small negative value such as -0.001 prints as "-0.00" and trims to "-0", which is shown as
  // "0".
  if (s == "-0" || s.empty()) s = "0";
  return s;
}

}  // namespace

// An entry's position in this table is the source index that FlightValues and its callers use. Oil
// temperature is converted with value * 1.8 + 32.
const std::vector<FeedSource>& feedSources() {
  static const std::vector<FeedSource> sources = {
      {"ias", "knots", "sim/cockpit2/gauges/indicators/airspeed_kts_pilot", 1, 0,
       "/instrumentation/airspeed-indicator/indicated-speed-kt", 1, 0},
      {"alt", "feet", "sim/cockpit2/gauges/indicators/altitude_ft_pilot", 1, 0,
       "/instrumentation/altimeter/indicated-altitude-ft", 1, 0},
      {"baro", "inHg", "sim/cockpit2/gauges/actuators/barometer_setting_in_hg_pilot", 1, 0,
       "/instrumentation/altimeter/setting-inhg", 1, 0},
      {"hdg", "degrees magnetic", "sim/flightmodel/position/mag_psi", 1, 0,
       "/orientation/heading-magnetic-deg", 1, 0},
      {"pitch", "degrees", "sim/flightmodel/position/theta", 1, 0, "/orientation/pitch-deg", 1, 0},
      {"roll", "degrees", "sim/flightmodel/position/phi", 1, 0, "/orientation/roll-deg", 1, 0},
      {"vsi", "feet per minute", "sim/cockpit2/gauges/indicators/vvi_fpm_pilot", 1, 0,
       "/instrumentation/vertical-speed-indicator/indicated-speed-fpm", 1, 0},
      {"rpm", "RPM", "sim/cockpit2/engine/indicators/engine_speed_rpm[0]", 1, 0,
       "/engines/engine/rpm", 1, 0},
      {"n1", "percent", "sim/cockpit2/engine/indicators/N1_percent[0]", 1, 0, "/engines/engine/n1",
       1, 0},
      {"fuel", "US gallons", "sim/flightmodel/weight/m_fuel_total", 1 / kKgPerUsGallonAvgas, 0,
       "/consumables/fuel/total-fuel-gal_us", 1, 0},
      {"oilp", "psi", "sim/cockpit2/engine/indicators/oil_pressure_psi[0]", 1, 0,
       "/engines/engine/oil-pressure-psi", 1, 0},
      {"oilt", "degrees Fahrenheit", "sim/cockpit2/engine/indicators/oil_temperature_deg_C[0]", 1.8,
       32, "/engines/engine/oil-temperature-degf", 1, 0},
      {"volts", "volts", "sim/cockpit2/electrical/bus_volts[0]", 1, 0, "/systems/electrical/volts",
       1, 0},
      {"amps", "amperes", "sim/cockpit2/electrical/battery_amps[0]", 1, 0,
       "/systems/electrical/amps", 1, 0},
      {"vac", "inHg", "sim/cockpit/misc/vacuum", 1, 0, "/systems/vacuum/suction-inhg", 1, 0},
      {"brake", "0 or 1", "sim/cockpit2/controls/parking_brake_ratio", 1, 0,
       "/controls/gear/brake-parking", 1, 0},
  };
  return sources;
}

// One empty slot per table entry.
FlightValues::FlightValues() : values_(feedSources().size()) {}

void FlightValues::set(std::size_t source, double value) {
  // An out-of-range index or a NaN or infinite value leaves the previous value in place.
  if (source >= values_.size() || !std::isfinite(value)) return;
  // The parking brake is set or not; a half-pulled handle counts as set.
  if (std::strcmp(feedSources()[source].Name, "brake") == 0) value = value >= 0.5 ? 1 : 0;
  values_[source] = value;
}

// For example, an oil temperature raw value of 100 gives 100 * 1.8 + 32 = 212.
void FlightValues::setXPlane(std::size_t source, double raw) {
  if (source >= values_.size()) return;
  set(source, raw * feedSources()[source].XPlaneScale + feedSources()[source].XPlaneOffset);
}

void FlightValues::setFlightGear(std::size_t source, double raw) {
  if (source >= values_.size()) return;
  set(source, raw * feedSources()[source].FlightGearScale + feedSources()[source].FlightGearOffset);
}

std::string FlightValues::feedText() const {
  std::string text;
  for (std::size_t i = 0; i < values_.size(); ++i) {
    // Slots with no value yet are skipped, so separators only ever stand between known values.
    if (!values_[i]) continue;
    if (!text.empty()) text += ';';
    text += feedSources()[i].Name;
    text += '=';
    text += number(*values_[i]);
  }
  return text;
}

void FlightValues::clear() {
  for (auto& v : values_) v.reset();
}

// Trims first so inner blanks are kept. The length cap counts only kept characters, and the second
// trim removes blanks that dropping or the cap leave at the end. For example, "  N12|3 " becomes
// "N123".
std::string cleanAircraftId(std::string_view raw) {
  const std::string trimmed = trim(raw);
  std::string out;
  for (char ch : trimmed) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 32 || c >= 127 || ch == '|' || ch == ':' || ch == '"') continue;
    if (out.size() == kMaxIdLength) break;
    out += ch;
  }
  return trim(out);
}

// Trace "C*2" against "C172": C matches, and * records star=1, mark=1. Then '2' fails on '1' and
// on '7'; each failure restarts after the star one text character later. '2' matches the final
// '2', so p reaches 3, the pattern's length, and the result is true.
bool wildcardMatch(std::string_view pattern, std::string_view text) {
  // Greedy with one back-track point: linear in practice, never exponential.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Rules are collected in a local vector and moved into rules_ only on success, so a failed parse
// keeps the rules already held.
bool IdRules::parse(const std::string& text, std::string& error) {
  std::vector<IdRule> rules;
  if (text.size() > kMaxRulesFileBytes) {
    error = "the rules file is larger than " + std::to_string(kMaxRulesFileBytes) + " bytes";
    return false;
  }
  std::size_t start = 0;
  int lineNo = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a newline still counts. Setting start past the end then stops the loop.
    // A CR before LF is removed by trim.
    if (end == std::string::npos) end = text.size();
    const std::string line = trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    ++lineNo;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    // Splits at the first '=', so an id may contain '=' but a pattern cannot.
    const std::size_t eq = line.find('=');
    const std::string where = "line " + std::to_string(lineNo) + ": ";
    if (eq == std::string::npos) {
      error = where + "not PATTERN = ID: " + line;
      return false;
    }
    IdRule rule{trim(std::string_view(line).substr(0, eq)),
                trim(std::string_view(line).substr(eq + 1))};
    if (rule.Pattern.empty()) {
      error = where + "the pattern is empty";
      return false;
    }
    // The id must already be in cleaned form: if cleaning would change it in any way (too long, a
    // forbidden or control character, outer blanks), the line is rejected.
    if (rule.Id.empty() || cleanAircraftId(rule.Id) != rule.Id) {
      error = where + "the id '" + rule.Id +
              "' is empty, too long or holds a character a command cannot carry (| : \")";
      return false;
    }
    // Checked before adding, so the 2001st rule fails the whole parse.
    if (rules.size() == kMaxRules) {
      error = "more than " + std::to_string(kMaxRules) + " rules";
      return false;
    }
    rules.push_back(std::move(rule));
  }
  rules_ = std::move(rules);
  return true;
}

// The first matching rule wins. With no match the reported id goes out unchanged.
std::string IdRules::map(const std::string& reported) const {
  for (const auto& r : rules_)
    if (wildcardMatch(r.Pattern, reported)) return r.Id;
  return reported;
}

void AircraftTracker::heard(std::int64_t nowMs) {
  // Only the change from absent to present asks for an announcement and drops the candidate, so
  // the id must settle again.
  if (!present_) {
    present_ = true;
    announce_ = true;
    candidate_.clear();
  }
  lastHeardMs_ = nowMs;
}

void AircraftTracker::reported(const std::string& id, std::int64_t nowMs) {
  if (!present_) return;
  // Repeating the same id does not restart the settle timer.
  if (id != candidate_) {
    candidate_ = id;
    candidateSinceMs_ = nowMs;
  }
}

std::string AircraftTracker::poll(std::int64_t nowMs) {
  // With GoneAfterMs 5000 and the last packet at 1000 ms, a poll at 6000 ms marks the aircraft
  // gone.
  if (present_ && nowMs - lastHeardMs_ >= options_.GoneAfterMs) {
    present_ = false;
    announce_ = false;
    candidate_.clear();
    if (options_.StopWhenGone) {
      // After a Stop, the next id sent also carries PNL:Start.
      needStart_ = true;
      return "PNL:Stop";
    }
    return {};
  }
  // A candidate first seen at 1000 ms goes out at the first poll at or after 1400 ms with the
  // default SettleMs. An empty candidate never goes out.
  if (!present_ || candidate_.empty() || nowMs - candidateSinceMs_ < options_.SettleMs) return {};
  // An unchanged id is sent again only after the aircraft reappears.
  if (candidate_ == sentId_ && !announce_) return {};
  announce_ = false;
  sentId_ = candidate_;
  if (needStart_) {
    needStart_ = false;
    return "PNL:" + sentId_ + "|PNL:Start";
  }
  return "PNL:" + sentId_;
}

namespace xplane {

// Low byte first: 0x01020304 becomes the bytes 04 03 02 01.
std::string littleEndian32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i)
    s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// The caller must make sure at + 4 <= b.size(). Both parsers here check the size before calling.
std::uint32_t readLittleEndian32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i)
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}

std::optional<Beacon> parseBeacon(std::string_view b) {
  // "BECN\0", major, minor, host, version, role, port, then the computer's name.
  constexpr std::size_t kFixed = 5 + 1 + 1 + 4 + 4 + 4 + 2;
  // kFixed is 21 bytes: major at offset 5, minor at 6, the three 32-bit fields at 7, 11 and 15,
  // and the port at 19–20.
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
  // The name runs to the first NUL or the end, at most 256 bytes. Unprintable bytes become '?'.
  std::string name(rest.substr(
      0, std::min<std::size_t>(nul == std::string_view::npos ? rest.size() : nul, 256)));
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) >= 127) c = '?';
  beacon.ComputerName = std::move(name);
  return beacon;
}

std::string subscribeRequest(std::int32_t frequency, std::int32_t index, std::string_view dataref) {
  // The longest dataref, 399 bytes, gives 5 + 4 + 4 + 399 = 412 bytes, so padding to 413 always
  // leaves at least one ending NUL.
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
  // Pairs begin after "RREF" and one more byte. Each pair is 8 bytes, an index then float bits. A
  // 21-byte reply holds two pairs, at 5 and 13.
  for (std::size_t at = 5; at + 8 <= b.size(); at += 8) {
    const std::uint32_t bits = readLittleEndian32(b, at + 4);
    float value;
    static_assert(sizeof value == sizeof bits);
    // memcpy reinterprets the 32 bits as a float without breaking aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    out.push_back({static_cast<std::int32_t>(readLittleEndian32(b, at)), value});
  }
  return true;
}

bool ByteText::set(std::size_t index, float value) {
  if (index >= codes_.size()) return false;
  // A value outside 0–255 or not finite is stored as '?', so that element counts as known and the
  // text can still complete.
  if (!std::isfinite(value) || value < 0 || value > 255) {
    codes_[index] = '?';
  } else {
    // Rounded to the nearest integer, so 64.6 becomes 65.
    codes_[index] = static_cast<int>(std::lround(value));
  }
  return true;
}

std::optional<std::string> ByteText::text() const {
  std::string s;
  for (int c : codes_) {
    // -1 marks an element not received yet. Elements after the first 0 do not matter; with no 0,
    // the whole array must be known.
    if (c < 0) return std::nullopt;
    if (c == 0) break;
    s += static_cast<char>(c);
  }
  return s;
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

// Either slash counts. ".acf" is removed only when something precedes it, so
// "Aircraft/Demo/plane.acf" gives "plane" but ".acf" stays ".acf".
std::string idFromText(std::string_view source, const std::string& text) {
  if (source != "file") return text;
  std::string name = text;
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".acf") == 0)
    name.resize(name.size() - 4);
  return name;
}

}  // namespace xplane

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

// partial_ carries over between calls, so a line split across chunks is joined. After kMaxLine
// bytes, the next non-LF byte, even a CR, drops the line. The LF that ends a dropped line adds
// nothing.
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

PropertySession::PropertySession(std::vector<std::string> paths)
    : paths_(std::move(paths)), watched_(paths_.begin(), paths_.end()) {}

// Requests are sent in this order, so the answers to the gets are expected first, then the
// subscribe echoes. Any expectations from an earlier connection are dropped.
std::string PropertySession::opening() {
  expected_.clear();
  std::string text = "data\r\n";
  for (const auto& p : paths_) {
    text += "get " + p + "\r\n";
    expected_.push_back({false, p});
  }
  for (const auto& p : paths_) {
    text += "subscribe " + p + "\r\n";
    expected_.push_back({true, p});
  }
  return text;
}

std::string PropertySession::probe(const std::string& path) {
  // At 256 outstanding replies no get is sent, which keeps the queue bounded.
  if (expected_.size() >= kMaxOutstanding) return {};
  expected_.push_back({false, path});
  return "get " + path + "\r\n";
}

std::optional<std::pair<std::string, std::string>> PropertySession::take(const std::string& line) {
  // A pushed change: "<path>=<value>" for a path we subscribed to.
  const std::size_t eq = line.find('=');
  // A "path=value" line for a watched path is taken as a pushed change, whatever the queue holds.
  if (eq != std::string::npos && watched_.count(line.substr(0, eq)) != 0)
    return std::make_pair(line.substr(0, eq), line.substr(eq + 1));
  // An echo whose place in the queue was already given up is no answer to a get.
  if (line.rfind("subscribe ", 0) == 0 && watched_.count(line.substr(10)) != 0 &&
      (expected_.empty() || !expected_.front().Echo))
    return std::nullopt;
  // Echoes of subscribes that never came are passed over, so answers stay with their gets.
  while (!expected_.empty() && expected_.front().Echo) {
    const bool echo = line == "subscribe " + expected_.front().Path;
    expected_.pop_front();
    if (echo) return std::nullopt;
  }
  if (expected_.empty()) return std::nullopt;
  // Any other line is the answer to the oldest outstanding get.
  std::string path = std::move(expected_.front().Path);
  expected_.pop_front();
  return std::make_pair(std::move(path), line);
}

}  // namespace flightgear

}  // namespace vantrel::link
