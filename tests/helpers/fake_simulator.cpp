// A simulator double to run by hand (in a private network): flies a slow climbing turn
// and changes aircraft on a schedule, so vantrel-link and the panels can be watched. The
// FlightGear double answers as the real property server does (prompt mode, tied
// properties that refuse a subscribe); --loading S makes it accept connections S seconds
// before it answers, as the real one does while it loads.
//   fake_simulator xplane|flightgear [--port N] [--seconds S] [--loading S] AIRCRAFT[@SECONDS] ...
// Each AIRCRAFT is flown from the given second on (the first from the start); for X-Plane
// "ICAO/TAIL" gives both. Ends after S seconds (default 60, at most 3600).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/FakeSimulators.h"

using namespace vantrel::test;

namespace {

struct Flight {
  double Ias, Hdg, Alt, Vsi, Roll, Pitch;
};

Flight at(double t) {
  return {110 + 20 * std::sin(t / 6), std::fmod(t * 12, 360), 2500 + 40 * t, 600, 18, 4};
}

void fly(FakeXPlane& x, const std::string& aircraft, const Flight& f) {
  const auto slash = aircraft.find('/');
  x.setText("sim/aircraft/view/acf_ICAO", aircraft.substr(0, slash));
  x.setText("sim/aircraft/view/acf_tailnum",
            slash == std::string::npos ? "" : aircraft.substr(slash + 1));
  x.setValue("sim/cockpit2/gauges/indicators/airspeed_kts_pilot", static_cast<float>(f.Ias));
  x.setValue("sim/flightmodel/position/mag_psi", static_cast<float>(f.Hdg));
  x.setValue("sim/cockpit2/gauges/indicators/altitude_ft_pilot", static_cast<float>(f.Alt));
  x.setValue("sim/cockpit2/gauges/indicators/vvi_fpm_pilot", static_cast<float>(f.Vsi));
  x.setValue("sim/flightmodel/position/phi", static_cast<float>(f.Roll));
  x.setValue("sim/flightmodel/position/theta", static_cast<float>(f.Pitch));
  x.setValue("sim/cockpit2/gauges/actuators/barometer_setting_in_hg_pilot", 29.92f);
  x.setValue("sim/cockpit2/engine/indicators/engine_speed_rpm", 2450);
  x.setValue("sim/cockpit2/engine/indicators/N1_percent", 84);
  x.setValue("sim/flightmodel/weight/m_fuel_total", 68);
  x.setValue("sim/cockpit2/engine/indicators/oil_pressure_psi", 62);
  x.setValue("sim/flightmodel/engine/ENGN_oil_temp_c", 90);
  x.setValue("sim/cockpit2/electrical/bus_volts", 28.1f);
  x.setValue("sim/cockpit2/electrical/battery_amps", 6);
  x.setValue("sim/cockpit/misc/vacuum", 1.02f);  // a ratio
  x.setValue("sim/flightmodel/controls/parkbrake", 0);
}

void fly(FakeFlightGear& g, const std::string& aircraft, const Flight& f) {
  auto n = [](double v) { return std::to_string(v); };
  g.set("/sim/aircraft", aircraft);
  g.set("/instrumentation/airspeed-indicator/indicated-speed-kt", n(f.Ias));
  g.set("/orientation/heading-magnetic-deg", n(f.Hdg));
  g.set("/instrumentation/altimeter/indicated-altitude-ft", n(f.Alt));
  g.set("/instrumentation/altimeter/setting-inhg", "29.92");
  g.set("/instrumentation/vertical-speed-indicator/indicated-speed-fpm", n(f.Vsi));
  g.set("/orientation/roll-deg", n(f.Roll));
  g.set("/orientation/pitch-deg", n(f.Pitch));
  g.set("/engines/engine/rpm", "2450");
  g.set("/engines/engine/n1", "84");
  g.set("/consumables/fuel/total-fuel-gal_us", "25");
  g.set("/engines/engine/oil-pressure-psi", "62");
  g.set("/engines/engine/oil-temperature-degf", "195");
  g.set("/systems/electrical/volts", "28.1");
  g.set("/systems/electrical/amps", "6");
  g.set("/systems/vacuum/suction-inhg", "5.1");
  g.set("/controls/gear/brake-parking", "0");
}

struct Options {
  int Port = 0, Seconds = 60, LoadingSeconds = 0;
  std::vector<std::pair<int, std::string>> Schedule;
};

Options parse(const std::vector<std::string>& args, bool xp) {
  Options o;
  o.Port = xp ? 49000 : 5401;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const bool valued = i + 1 < args.size();
    if (args[i] == "--port" && valued) {
      o.Port = std::stoi(args[++i]);
    } else if (args[i] == "--loading" && valued) {
      o.LoadingSeconds = std::min(600, std::max(0, std::stoi(args[++i])));
    } else if (args[i] == "--seconds" && valued) {
      o.Seconds = std::min(3600, std::max(1, std::stoi(args[++i])));
    } else {
      const auto at = args[i].find('@');
      o.Schedule.emplace_back(at == std::string::npos ? 0 : std::stoi(args[i].substr(at + 1)),
                              args[i].substr(0, at));
    }
  }
  if (o.Schedule.empty()) o.Schedule.emplace_back(0, xp ? "C172/N172SP" : "c172p");
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || (args[0] != "xplane" && args[0] != "flightgear")) {
    std::fprintf(stderr,
                 "usage: fake_simulator xplane|flightgear [--port N] [--seconds S] [--loading S] "
                 "AIRCRAFT[@S]...\n");
    return 2;
  }
  const bool xp = args[0] == "xplane";
  const Options o = parse(args, xp);
  std::unique_ptr<FakeXPlane> x;
  std::unique_ptr<FakeFlightGear> g;
  if (xp) {
    x = std::make_unique<FakeXPlane>(o.Port, true);
  } else {
    g = std::make_unique<FakeFlightGear>(o.Port);
    g->setLoadingMs(o.LoadingSeconds * 1000);
  }
  const auto start = std::chrono::steady_clock::now();
  std::string flying;
  for (;;) {
    const double t =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (t >= o.Seconds) break;
    std::string aircraft;
    for (const auto& [from, name] : o.Schedule)
      if (t >= from) aircraft = name;
    if (x) fly(*x, aircraft, at(t));
    if (g) fly(*g, aircraft, at(t));
    if (aircraft != flying) {
      std::fprintf(stderr, "fake_simulator: flying %s at %.0f s\n", aircraft.c_str(), t);
      flying = aircraft;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}
