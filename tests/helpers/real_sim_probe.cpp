// Compares vantrel-link's feed with what FlightGear itself says, for the real-simulator
// test (run it only in a private network):
//   real_sim_probe --fg-port N --group G --feed-port N --seconds S
// Asks FlightGear's property server for pitch, roll, airspeed, heading and altitude ten
// times a second on a connection of its own, listens to the feed meanwhile, and compares
// each answer with the feed that arrived nearest in time. Prints the median difference per
// name and exits 1 when one is too large, when a name never came, or when the aircraft did
// not move.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "link/FlightGear.h"
#include "platform/Sockets.h"

using namespace vantrel;
using Clock = std::chrono::steady_clock;

namespace {

struct Watched {
  const char* Name;
  const char* Path;
  double Tolerance;
  bool Angle;  // differences wrap at 360
};
const Watched kWatched[] = {
    {"pitch", "/orientation/pitch-deg", 2.0, false},
    {"roll", "/orientation/roll-deg", 3.0, false},
    {"ias", "/instrumentation/airspeed-indicator/indicated-speed-kt", 3.0, false},
    {"hdg", "/orientation/heading-magnetic-deg", 3.0, true},
    {"alt", "/instrumentation/altimeter/indicated-altitude-ft", 40.0, false},
};

double ms(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

double feedValue(const std::string& feed, const std::string& name, bool& found) {
  const std::string key = name + "=";
  std::size_t at = feed.rfind(key, 0) == 0 ? 0 : feed.find(";" + key);
  found = at != std::string::npos;
  if (!found) return 0;
  if (at != 0) ++at;
  return std::strtod(feed.c_str() + at + key.size(), nullptr);
}

struct Sample {
  double AtMs;
  std::map<std::string, double> Values;
};

double median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  int fgPort = 5401, feedPort = 45000, seconds = 20;
  std::string group = "224.11.5.62";
  for (std::size_t i = 0; i + 1 < a.size(); i += 2) {
    if (a[i] == "--fg-port") fgPort = std::stoi(a[i + 1]);
    if (a[i] == "--feed-port") feedPort = std::stoi(a[i + 1]);
    if (a[i] == "--group") group = a[i + 1];
    if (a[i] == "--seconds") seconds = std::min(300, std::stoi(a[i + 1]));
  }
  std::string error;
  UdpOptions o;
  o.Port = feedPort;
  o.ReuseAddress = true;
  o.JoinGroup = group;
  auto feed = openUdpSocket(o, error);
  if (!feed) return std::fprintf(stderr, "probe: %s\n", error.c_str()), 2;
  auto fg = connectTcp("127.0.0.1", fgPort, 2000, error);
  if (!fg) return std::fprintf(stderr, "probe: FlightGear: %s\n", error.c_str()), 2;

  std::vector<Sample> truth, feeds;
  link::flightgear::LineReader reader;
  std::vector<std::string> lines;
  Sample asking{0, {}};
  std::string bytes, from;
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  auto nextAsk = Clock::now();
  while (Clock::now() < end) {
    if (Clock::now() >= nextAsk) {
      std::string ask;
      for (const auto& w : kWatched) ask += std::string("get ") + w.Path + "\r\n";
      fg->send(ask, 1000);
      nextAsk += std::chrono::milliseconds(100);
    }
    while (feed->receive(bytes, 4096, 0) == SocketWait::Data) {
      Sample s{ms(Clock::now()), {}};
      for (const auto& w : kWatched) {
        bool found = false;
        const double v = feedValue(bytes, w.Name, found);
        if (found) s.Values[w.Name] = v;
      }
      feeds.push_back(std::move(s));
    }
    if (fg->receive(bytes, 65536, 5) != SocketWait::Data) continue;
    lines.clear();
    reader.take(bytes, lines);
    for (const auto& line : lines) {
      const auto answer = link::flightgear::parseAnswer(line);
      if (!answer) continue;
      for (const auto& w : kWatched) {
        if (answer->Path != w.Path) continue;
        const auto v = link::flightgear::propertyNumber(answer->Value);
        if (v) asking.Values[w.Name] = *v;
        if (std::string(w.Name) == "alt") {  // the last of a round
          asking.AtMs = ms(Clock::now());
          truth.push_back(asking);
          asking = Sample{0, {}};
        }
      }
    }
  }

  int failed = 0;
  std::printf("probe: %zu answers of FlightGear, %zu feeds\n", truth.size(), feeds.size());
  if (truth.size() < 20 || feeds.size() < 20) {
    std::printf("probe: too few samples to compare\n");
    return 1;
  }
  for (const auto& w : kWatched) {
    std::vector<double> diffs;
    double low = 1e300, high = -1e300;
    for (const auto& t : truth) {
      const auto v = t.Values.find(w.Name);
      if (v == t.Values.end()) continue;
      low = std::min(low, v->second);
      high = std::max(high, v->second);
      // The feed nearest in time that carries the name.
      const Sample* best = nullptr;
      for (const auto& f : feeds)
        if (f.Values.count(w.Name) &&
            (!best || std::fabs(f.AtMs - t.AtMs) < std::fabs(best->AtMs - t.AtMs)))
          best = &f;
      if (!best || std::fabs(best->AtMs - t.AtMs) > 500) continue;
      double d = std::fabs(best->Values.at(w.Name) - v->second);
      if (w.Angle) d = std::min(d, 360 - std::fmod(d, 360));
      diffs.push_back(d);
    }
    const double m = median(diffs);
    const bool ok = diffs.size() >= truth.size() / 2 && m <= w.Tolerance;
    std::printf(
        "probe: %-5s FlightGear %.2f .. %.2f, median difference %.3f (tolerance %.1f, %zu "
        "pairs)%s\n",
        w.Name, low, high, m, w.Tolerance, diffs.size(), ok ? "" : "  FAILED");
    if (!ok) ++failed;
  }
  // The aircraft must be flying and manoeuvring, or the comparison shows nothing.
  double rollLow = 1e300, rollHigh = -1e300, iasLow = 1e300;
  for (const auto& t : truth) {
    if (t.Values.count("roll")) {
      rollLow = std::min(rollLow, t.Values.at("roll"));
      rollHigh = std::max(rollHigh, t.Values.at("roll"));
    }
    if (t.Values.count("ias")) iasLow = std::min(iasLow, t.Values.at("ias"));
  }
  if (rollHigh - rollLow < 1.0 || iasLow < 30) {
    std::printf(
        "probe: the aircraft is not manoeuvring in the air (roll %.1f .. %.1f, lowest "
        "airspeed %.1f)\n",
        rollLow, rollHigh, iasLow);
    ++failed;
  }
  return failed == 0 ? 0 : 1;
}
