#include <algorithm>
#include <cmath>

#include "vantrel/Instrument.h"

namespace vantrel::instrument {

namespace {

constexpr std::size_t kMaxDatagram = 65536;
constexpr std::size_t kMaxName = 16;
constexpr std::size_t kMaxNumber = 40;

// The sane range of each name is wide enough for any aircraft the faces are made for and
// narrow enough that no arithmetic on it overflows or loses its fraction.
const std::array<FeedName, kFeedCount> kNames = {{
    {"ias", 0, 1000, 0.1, false, "knots"},
    {"alt", -2000, 100000, 1, false, "feet"},
    {"baro", 25, 35, 0.005, false, "inHg"},
    {"hdg", -360, 720, 0.1, true, "degrees"},
    {"pitch", -90, 90, 0.05, false, "degrees"},
    {"roll", -180, 180, 0.05, false, "degrees"},
    {"vsi", -20000, 20000, 5, false, "feet per minute"},
    {"rpm", 0, 10000, 1, false, "revolutions per minute"},
    {"n1", 0, 120, 0.05, false, "percent"},
    {"fuel", 0, 10000, 0.05, false, "US gallons"},
    {"oilp", 0, 200, 0.1, false, "psi"},
    {"oilt", -60, 400, 0.25, false, "degrees Fahrenheit"},
    {"volts", 0, 50, 0.02, false, "volts"},
    {"amps", -200, 200, 0.1, false, "amperes"},
    {"vac", 0, 15, 0.01, false, "inHg"},
    {"brake", 0, 1, 0.5, false, "0 off, 1 set"},
}};

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trim(std::string_view s) {
  while (!s.empty() &&
         (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The table's index for a name, or kFeedCount.
std::size_t lookup(std::string_view name) {
  if (name.empty() || name.size() > kMaxName) return kFeedCount;
  char lowered[kMaxName];
  for (std::size_t i = 0; i < name.size(); ++i) lowered[i] = lowerAscii(name[i]);
  const std::string_view key(lowered, name.size());
  for (std::size_t i = 0; i < kFeedCount; ++i)
    if (key == kNames[i].Text) return i;
  return kFeedCount;
}

double wrap360(double degrees) {
  const double w = std::fmod(degrees, 360.0);
  return w < 0 ? w + 360.0 : w;
}

}  // namespace

const std::array<FeedName, kFeedCount>& feedNames() { return kNames; }

void FeedValues::set(Feed f, double v) {
  value_[index(f)] = v;
  has_[index(f)] = true;
}

bool FeedValues::operator==(const FeedValues& o) const {
  if (has_ != o.has_) return false;
  for (std::size_t i = 0; i < kFeedCount; ++i)
    if (has_[i] && value_[i] != o.value_[i]) return false;
  return true;
}

int takeDatagram(std::string_view datagram, FeedValues& values) {
  if (datagram.size() > kMaxDatagram) datagram = datagram.substr(0, kMaxDatagram);
  int taken = 0;
  while (!datagram.empty()) {
    const std::size_t end = std::min(datagram.find(';'), datagram.size());
    const std::string_view pair = datagram.substr(0, end);
    datagram.remove_prefix(std::min(end + 1, datagram.size()));
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    const std::size_t i = lookup(trim(pair.substr(0, eq)));
    const std::string_view text = trim(pair.substr(eq + 1));
    double v = 0;
    if (i == kFeedCount || text.size() > kMaxNumber || !parseDecimal(text, v)) continue;
    const FeedName& n = kNames[i];
    if (!(v >= n.Min && v <= n.Max)) continue;
    values.set(static_cast<Feed>(i), n.Circular ? wrap360(v) : v);
    ++taken;
  }
  return taken;
}

double approach(double shown, double target, bool circular) {
  if (!std::isfinite(target)) return shown;
  if (!std::isfinite(shown)) return target;
  double d = target - shown;
  // remainder() folds any difference into -180..180 in one step.
  if (circular) d = std::remainder(d, 360.0);
  if (std::abs(d) < 1e-3) return target;
  const double next = shown + d * 0.25;
  return circular ? wrap360(next) : next;
}

bool visiblyDifferent(const FeedValues& drawn, const FeedValues& now) {
  for (std::size_t i = 0; i < kFeedCount; ++i) {
    const Feed f = static_cast<Feed>(i);
    if (drawn.has(f) != now.has(f)) return true;
    if (!now.has(f)) continue;
    double d = std::abs(now.get(f, 0) - drawn.get(f, 0));
    if (kNames[i].Circular) d = std::abs(std::remainder(d, 360.0));
    if (d >= kNames[i].VisibleStep) return true;
  }
  return false;
}

}  // namespace vantrel::instrument
