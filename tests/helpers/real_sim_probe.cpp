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

struct Options {
  int FgPort = 5401;
  int FeedPort = 45000;
  int Seconds = 20;
  std::string Group = "224.11.5.62";
};

Options parse(const std::vector<std::string>& a) {
  Options o;
  for (std::size_t i = 0; i + 1 < a.size(); i += 2) {
    if (a[i] == "--fg-port") o.FgPort = std::stoi(a[i + 1]);
    if (a[i] == "--feed-port") o.FeedPort = std::stoi(a[i + 1]);
    if (a[i] == "--group") o.Group = a[i + 1];
    if (a[i] == "--seconds") o.Seconds = std::min(300, std::stoi(a[i + 1]));
  }
  return o;
}

// What FlightGear says and what the feed says, each with the time it arrived.
struct Recording {
  std::vector<Sample> Truth, Feeds;
  link::flightgear::LineReader Reader;
  Sample Asking{0, {}};

  void feed(const std::string& bytes) {
    Sample s{ms(Clock::now()), {}};
    for (const auto& w : kWatched) {
      bool found = false;
      const double v = feedValue(bytes, w.Name, found);
      if (found) s.Values[w.Name] = v;
    }
    Feeds.push_back(std::move(s));
  }

  void answer(const link::flightgear::Answer& a) {
    for (const auto& w : kWatched) {
      if (a.Path != w.Path) continue;
      if (const auto v = link::flightgear::propertyNumber(a.Value)) Asking.Values[w.Name] = *v;
      if (std::string(w.Name) != "alt") continue;  // the last of a round
      Asking.AtMs = ms(Clock::now());
      Truth.push_back(Asking);
      Asking = Sample{0, {}};
    }
  }

  void lines(const std::string& bytes) {
    std::vector<std::string> lines;
    Reader.take(bytes, lines);
    for (const auto& line : lines)
      if (const auto a = link::flightgear::parseAnswer(line)) answer(*a);
  }
};

void record(UdpSocket& feed, TcpStream& fg, int seconds, Recording& r) {
  std::string bytes;
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  auto nextAsk = Clock::now();
  std::size_t answersBefore = 0;
  bool waiting = false;
  while (Clock::now() < end) {
    // The next question once the last is answered, so no answer waits behind others and
    // each is FlightGear's value of the moment it arrives.
    if (waiting && r.Truth.size() > answersBefore) waiting = false;
    if (!waiting && Clock::now() >= nextAsk) {
      std::string ask;
      for (const auto& w : kWatched) ask += std::string("get ") + w.Path + "\r\n";
      fg.send(ask, 1000);
      answersBefore = r.Truth.size();
      waiting = true;
      nextAsk = Clock::now() + std::chrono::milliseconds(100);
    }
    while (feed.receive(bytes, 4096, 0) == SocketWait::Data) r.feed(bytes);
    if (fg.receive(bytes, 65536, 5) == SocketWait::Data) r.lines(bytes);
  }
}

// The feed nearest in time to at that carries name; nullptr when none within 0.5 s.
const Sample* nearest(const std::vector<Sample>& feeds, const std::string& name, double at) {
  const Sample* best = nullptr;
  for (const auto& f : feeds) {
    if (f.Values.count(name) == 0) continue;
    if (!best || std::fabs(f.AtMs - at) < std::fabs(best->AtMs - at)) best = &f;
  }
  return best && std::fabs(best->AtMs - at) <= 500 ? best : nullptr;
}

// Prints the comparison of one name; false when it does not hold.
bool compare(const Recording& r, const Watched& w) {
  std::vector<double> diffs;
  double low = 1e300, high = -1e300;
  for (const auto& t : r.Truth) {
    const auto v = t.Values.find(w.Name);
    if (v == t.Values.end()) continue;
    low = std::min(low, v->second);
    high = std::max(high, v->second);
    const Sample* f = nearest(r.Feeds, w.Name, t.AtMs);
    if (!f) continue;
    double d = std::fabs(f->Values.at(w.Name) - v->second);
    if (w.Angle) d = std::min(d, 360 - std::fmod(d, 360));
    diffs.push_back(d);
  }
  const double m = median(diffs);
  const bool ok = diffs.size() >= r.Truth.size() / 2 && m <= w.Tolerance;
  std::printf(
      "probe: %-5s FlightGear %.2f .. %.2f, median difference %.3f (tolerance %.1f, %zu "
      "pairs)%s\n",
      w.Name, low, high, m, w.Tolerance, diffs.size(), ok ? "" : "  FAILED");
  return ok;
}

// The aircraft must be flying and manoeuvring, or the comparison shows nothing. (On a
// busy machine FlightGear may answer before it has placed the aircraft: the median counts.)
bool manoeuvring(const Recording& r) {
  double rollLow = 1e300, rollHigh = -1e300;
  std::vector<double> ias;
  for (const auto& t : r.Truth) {
    if (const auto v = t.Values.find("roll"); v != t.Values.end()) {
      rollLow = std::min(rollLow, v->second);
      rollHigh = std::max(rollHigh, v->second);
    }
    if (const auto v = t.Values.find("ias"); v != t.Values.end()) ias.push_back(v->second);
  }
  const double iasMedian = median(ias);
  if (rollHigh - rollLow >= 1.0 && iasMedian >= 30) return true;
  std::printf(
      "probe: the aircraft is not manoeuvring in the air (roll %.1f .. %.1f, median "
      "airspeed %.1f)\n",
      rollLow, rollHigh, iasMedian);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(std::vector<std::string>(argv + 1, argv + argc));
  std::string error;
  UdpOptions u;
  u.Port = o.FeedPort;
  u.ReuseAddress = true;
  u.JoinGroup = o.Group;
  auto feed = openUdpSocket(u, error);
  if (!feed) return std::fprintf(stderr, "probe: %s\n", error.c_str()), 2;
  auto fg = connectTcp("127.0.0.1", o.FgPort, 2000, error);
  if (!fg) return std::fprintf(stderr, "probe: FlightGear: %s\n", error.c_str()), 2;
  Recording r;
  record(*feed, *fg, o.Seconds, r);
  std::printf("probe: %zu answers of FlightGear, %zu feeds in %d s\n", r.Truth.size(),
              r.Feeds.size(), o.Seconds);
  if (r.Truth.size() < 20 || r.Feeds.size() < 20) {
    std::printf("probe: too few samples to compare\n");
    return 1;
  }
  int failed = 0;
  for (const auto& w : kWatched)
    if (!compare(r, w)) ++failed;
  if (!manoeuvring(r)) ++failed;
  return failed == 0 ? 0 : 1;
}
