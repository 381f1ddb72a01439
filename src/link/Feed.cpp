#include "link/Feed.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace vantrel::link {

namespace {

constexpr double kKgPerUsGallonAvgas = 2.72;
// The ratio X-Plane gives for suction, as the inHg a light aircraft's gauge shows when the
// pump delivers what it should.
constexpr double kSuctionInHgAtRatioOne = 5.0;

std::string number(double v) {
  char buffer[64];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 2);
  if (ec != std::errc()) return "0";
  // 95.20 -> 95.2, 3500.00 -> 3500
  std::size_t n = static_cast<std::size_t>(end - buffer);
  while (n > 0 && buffer[n - 1] == '0') --n;
  if (n > 0 && buffer[n - 1] == '.') --n;
  const std::string_view s(buffer, n);
  if (s.empty() || s == "-0") return "0";
  return std::string(s);
}

}  // namespace

const std::vector<FeedSource>& feedSources() {
  // Ranges: wide enough for every aircraft, narrow enough that garbage is not believed.
  static const std::vector<FeedSource> sources = {
      {"ias", "knots", "sim/cockpit2/gauges/indicators/airspeed_kts_pilot", 1, 0, "",
       "/instrumentation/airspeed-indicator/indicated-speed-kt", 1, 0, -100, 2000},
      {"alt", "feet", "sim/cockpit2/gauges/indicators/altitude_ft_pilot", 1, 0, "",
       "/instrumentation/altimeter/indicated-altitude-ft", 1, 0, -5000, 150000},
      {"baro", "inHg", "sim/cockpit2/gauges/actuators/barometer_setting_in_hg_pilot", 1, 0, "",
       "/instrumentation/altimeter/setting-inhg", 1, 0, 20, 40},
      {"hdg", "degrees magnetic", "sim/flightmodel/position/mag_psi", 1, 0, "",
       "/orientation/heading-magnetic-deg", 1, 0, -360, 720},
      {"pitch", "degrees", "sim/flightmodel/position/theta", 1, 0, "", "/orientation/pitch-deg", 1,
       0, -180, 180},
      {"roll", "degrees", "sim/flightmodel/position/phi", 1, 0, "", "/orientation/roll-deg", 1, 0,
       -180, 180},
      {"vsi", "feet per minute", "sim/cockpit2/gauges/indicators/vvi_fpm_pilot", 1, 0, "",
       "/instrumentation/vertical-speed-indicator/indicated-speed-fpm", 1, 0, -100000, 100000},
      {"rpm", "RPM", "sim/cockpit2/engine/indicators/engine_speed_rpm[0]", 1, 0, "",
       "/engines/engine/rpm", 1, 0, -100, 100000},
      {"n1", "percent", "sim/cockpit2/engine/indicators/N1_percent[0]", 1, 0, "",
       "/engines/engine/n1", 1, 0, -10, 200},
      {"fuel", "US gallons", "sim/flightmodel/weight/m_fuel_total", 1 / kKgPerUsGallonAvgas, 0,
       "kg / 2.72, avgas", "/consumables/fuel/total-fuel-gal_us", 1, 0, 0, 1000000},
      {"oilp", "psi", "sim/cockpit2/engine/indicators/oil_pressure_psi[0]", 1, 0, "",
       "/engines/engine/oil-pressure-psi", 1, 0, -50, 2000},
      {"oilt", "degrees Fahrenheit", "sim/flightmodel/engine/ENGN_oil_temp_c[0]", 1.8, 32,
       "C * 1.8 + 32", "/engines/engine/oil-temperature-degf", 1, 0, -150, 1500},
      {"volts", "volts", "sim/cockpit2/electrical/bus_volts[0]", 1, 0, "",
       "/systems/electrical/volts", 1, 0, -10, 1000},
      {"amps", "amperes", "sim/cockpit2/electrical/battery_amps[0]", 1, 0, "",
       "/systems/electrical/amps", 1, 0, -5000, 5000},
      {"vac", "inHg", "sim/cockpit/misc/vacuum", kSuctionInHgAtRatioOne, 0, "ratio * 5",
       "/systems/vacuum/suction-inhg", 1, 0, -1, 30},
      {"brake", "0 or 1", "sim/flightmodel/controls/parkbrake", 1, 0, "ratio, 0.5 or more is 1",
       "/controls/gear/brake-parking", 1, 0, -1, 2},
  };
  return sources;
}

FlightValues::FlightValues() : values_(feedSources().size()) {}

bool FlightValues::set(std::size_t source, double value) {
  if (source >= values_.size()) return false;
  const FeedSource& s = feedSources()[source];
  if (!std::isfinite(value) || value < s.Min || value > s.Max) {
    values_[source].reset();
    return false;
  }
  // The parking brake is set or not; a half-pulled handle counts as set.
  if (std::strcmp(s.Name, "brake") == 0) value = value >= 0.5 ? 1 : 0;
  values_[source] = value;
  return true;
}

bool FlightValues::setXPlane(std::size_t source, double raw) {
  if (source >= values_.size()) return false;
  return set(source, raw * feedSources()[source].XPlaneScale + feedSources()[source].XPlaneOffset);
}

bool FlightValues::setFlightGear(std::size_t source, double raw) {
  if (source >= values_.size()) return false;
  return set(source,
             raw * feedSources()[source].FlightGearScale + feedSources()[source].FlightGearOffset);
}

std::string FlightValues::feedText() const {
  std::string text;
  for (std::size_t i = 0; i < values_.size(); ++i) {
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

std::int64_t FeedPacer::credit(std::int64_t nowMs) const {
  if (!sentOnce_) return 2 * periodMs_;
  return std::min(creditMs_ + (nowMs - lastMs_), 2 * periodMs_);
}

bool FeedPacer::due(std::int64_t nowMs) const {
  return !sentOnce_ || (fresh_ && credit(nowMs) >= periodMs_) || nowMs - lastMs_ >= keepAliveMs_;
}

bool FeedPacer::take(std::int64_t nowMs) {
  if (!due(nowMs)) return false;
  creditMs_ = std::max<std::int64_t>(credit(nowMs) - periodMs_, 0);
  sentOnce_ = true;
  fresh_ = false;
  lastMs_ = nowMs;
  return true;
}

std::int64_t FeedPacer::nextAt() const {
  if (!sentOnce_) return 0;
  if (!fresh_) return lastMs_ + keepAliveMs_;
  return lastMs_ + std::max<std::int64_t>(periodMs_ - creditMs_, 0);
}

void FeedPacer::reset() {
  fresh_ = false;
  sentOnce_ = false;
  lastMs_ = 0;
  creditMs_ = 0;
}

}  // namespace vantrel::link
