// vantrel-link: follows X-Plane or FlightGear over their own network interfaces and drives
// Vantrel from them: the aircraft id to the command listener, needle values to the
// instruments. Nothing is installed inside the simulator.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/Settings.h"
#include "net/Datagram.h"
#include "net/SimLink.h"
#include "platform/Console.h"
#include "platform/HostPlatform.h"
#include "platform/Paths.h"
#include "platform/Sockets.h"
#include "platform/Text.h"

namespace {

using namespace vantrel;
using namespace vantrel::link;
using Clock = std::chrono::steady_clock;

std::atomic<bool> stopRequested{false};
void onSignal(int) { stopRequested = true; }

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
      .count();
}

std::string usage() {
  std::string u =
      "Usage: vantrel-link xplane     [--host H] [--port 49000] [--id icao|tailnum|title|file] "
      "[OPTIONS]\n"
      "       vantrel-link flightgear [--host H] [--port 5401]  [--id aircraft|description] "
      "[OPTIONS]\n"
      "\n"
      "Follows a running simulator over its own network interface (nothing is installed inside\n"
      "it) and drives Vantrel: when the aircraft changes, and once when the simulator is first\n"
      "seen, it sends the command datagram PNL:<id> to Vantrel's command listener, which\n"
      "switches to the panel whose name holds the id (with panel switching on); and it sends\n"
      "the flight values to the instruments 20 times a second.\n"
      "\n"
      "X-Plane: found by its beacon (multicast 239.255.1.1, port 49707) unless --host is\n"
      "given; the link subscribes to datarefs over X-Plane's UDP port (--port, default 49000)\n"
      "and ends the subscriptions when it ends (X-Plane must accept incoming connections).\n"
      "FlightGear: start it with --telnet=5401; the link connects to that property server\n"
      "(--host, default 127.0.0.1; --port, default 5401) and reads in data mode.\n"
      "\n"
      "Options:\n"
      "  --host H           the simulator's computer (name or IPv4 address)\n"
      "  --port N           the simulator's port\n"
      "  --id WHAT          what names the aircraft. X-Plane: icao (default; the ICAO type, the\n"
      "                     same for every livery), tailnum, title (the name in the aircraft\n"
      "                     list), file (the .acf file's name). FlightGear: aircraft (default;\n"
      "                     /sim/aircraft), description (/sim/description)\n"
      "  --rules FILE       lines PATTERN = ID (\"*\" any run of characters, \"?\" one; case\n"
      "                     matters; # starts a comment): the first pattern that matches what the\n"
      "                     simulator reports gives the id sent, e.g. B738* = B737. With no match\n"
      "                     the id is sent as reported. Blanks, control characters, | : and \"\n"
      "                     are taken out of an id; at most 64 characters are kept\n"
      "  --stop-when-gone   send PNL:Stop when the simulator has been silent for the time of\n"
      "                     --gone-after; when it comes back, PNL:<id>|PNL:Start\n"
      "  --gone-after S     seconds of silence after which the simulator counts as gone\n"
      "                     (default 5, 1 to 3600); the feed stops then too\n"
      "  --group G          Vantrel's multicast group; default \"MulticastGroup\" of the\n"
      "                     settings file (as vantrel-send reads it), else 224.11.5.62\n"
      "  --listen-port N    the command listener's port; default \"ListenPort\", else 48000\n"
      "  --feed-port N      the instruments' port; default \"FlightSimPort\", else 45000\n"
      "  --ttl N            multicast TTL of what is sent (default 1: this network only)\n"
      "  --interface ADDR   the local IPv4 address to send multicast from (default: the\n"
      "                     system's choice)\n"
      "  --verbose          print what is seen and sent (the feed once a second)\n"
      "  --help             show this text\n"
      "\n"
      "Flight values, sent to the group on the feed port as name=value pairs separated by \";\"\n"
      "(the instruments of every computer of a cockpit join the group):\n";
  for (const auto& s : feedSources()) {
    char line[400];
    std::snprintf(line, sizeof line, "  %-5s %-19s X-Plane %s%s\n  %-25s FlightGear %s\n", s.Name,
                  s.Unit, s.XPlane,
                  s.XPlaneScale != 1 || s.XPlaneOffset != 0
                      ? (std::string(" (") +
                         (std::string(s.Name) == "fuel" ? "kg / 2.72" : "C * 1.8 + 32") + ")")
                            .c_str()
                      : "",
                  "", s.FlightGear);
    u += line;
  }
  u += "\n"
       "Robustness: packets that are short, long, of another kind or from another computer are\n"
       "ignored; a simulator that restarts or answers late is subscribed to again every 2 seconds\n"
       "until its values arrive; an id is sent only once it has stayed the same for 0.4 seconds.\n"
       "\n"
       "Examples:\n"
       "  vantrel-link xplane --verbose\n"
       "  vantrel-link xplane --host 192.168.1.20 --id tailnum --stop-when-gone\n"
       "  vantrel-link flightgear --rules ~/aircraft.rules\n";
  return u;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "vantrel-link: %s\n", message.c_str());
  return 1;
}

struct Options {
  std::string Simulator;
  std::string Host;
  int Port = 0;
  std::string Id;
  std::string RulesFile;
  bool StopWhenGone = false;
  int GoneAfterSeconds = 5;
  std::optional<std::string> Group, ListenPort, FeedPort;
  int Ttl = 1;
  std::string Interface;
  bool Verbose = false;
};

bool toNumber(const std::string& text, int low, int high, int& out) {
  int v = 0;
  if (!tryStrToInt(text, v) || v < low || v > high) return false;
  out = v;
  return true;
}

void say(const Options& o, const std::string& what) {
  if (!o.Verbose) return;
  const auto t = std::chrono::system_clock::now().time_since_epoch();
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(t).count() % 86400000;
  std::fprintf(stderr, "%02lld:%02lld:%02lld.%03lld %s\n", ms / 3600000, ms / 60000 % 60,
               ms / 1000 % 60, ms % 1000, what.c_str());
}

// What goes to Vantrel: commands to the listener, values to the instruments.
struct Outbox {
  const Options& options;
  UdpSocket& socket;
  std::string group;
  int listenPort;
  int feedPort;
  std::int64_t lastFeedSaidMs = 0;

  void command(const std::string& text) {
    if (text.empty()) return;
    const std::string problem = socket.sendTo(group, listenPort, text);
    say(options, "sent " + text + " to " + group + ":" + std::to_string(listenPort) +
                     (problem.empty() ? "" : " (failed: " + problem + ")"));
  }
  void feed(const std::string& text, std::int64_t now) {
    if (text.empty()) return;
    const std::string problem = socket.sendTo(group, feedPort, text);
    if (now - lastFeedSaidMs >= 1000) {
      lastFeedSaidMs = now;
      say(options, "feed " + text + (problem.empty() ? "" : " (failed: " + problem + ")"));
    }
  }
};

// The 20 Hz beat of the feed, and the tracker's commands.
struct Beat {
  std::int64_t next = 0;
  bool due(std::int64_t now) {
    if (now < next) return false;
    next = now - next > 200 ? now + 50 : next + 50;
    return true;
  }
  int waitMs(std::int64_t now) const {
    return static_cast<int>(std::clamp<std::int64_t>(next - now, 0, 50));
  }
};

// A property value as a number: decimal text, or true/false.
bool propertyNumber(const std::string& text, double& v) {
  if (text == "true" || text == "false") {
    v = text == "true" ? 1 : 0;
    return true;
  }
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, v);
  return ec == std::errc() && end == last && first != last;
}

// --- X-Plane ---------------------------------------------------------------------------

constexpr std::int32_t kIdIndexBase = 1000;
constexpr int kFeedRate = 20;
constexpr int kIdRate = 5;

int runXPlane(const Options& o, const IdRules& rules, Outbox& out) {
  const xplane::IdSource* idSource = xplane::findIdSource(o.Id.empty() ? "icao" : o.Id);
  if (!idSource) return fail("--id for xplane is icao, tailnum, title or file");
  std::string error;
  UdpOptions simOptions;
  auto sim = openUdpSocket(simOptions, error);
  if (!sim) return fail("cannot open a UDP socket: " + error);
  std::unique_ptr<UdpSocket> beacon;
  std::string simAddress;
  int simPort = o.Port != 0 ? o.Port : xplane::kDefaultPort;
  if (!o.Host.empty()) {
    const auto address = resolveIPv4(o.Host);
    if (!address) return fail("'" + o.Host + "' does not resolve to an IPv4 address");
    simAddress = *address;
  } else {
    UdpOptions b;
    b.Port = xplane::kBeaconPort;
    b.ReuseAddress = true;  // other programs on this computer may listen too
    b.JoinGroup = xplane::kBeaconGroup;
    b.JoinInterface = o.Interface;
    beacon = openUdpSocket(b, error);
    if (!beacon) return fail("cannot listen for X-Plane's beacon: " + error);
    say(o, "listening for X-Plane's beacon on " + std::string(xplane::kBeaconGroup) + ":" +
               std::to_string(xplane::kBeaconPort));
  }

  TrackerOptions to;
  to.StopWhenGone = o.StopWhenGone;
  to.GoneAfterMs = o.GoneAfterSeconds * 1000LL;
  AircraftTracker tracker(to);
  FlightValues values;
  xplane::ByteText idText(idSource->Length);
  const auto& sources = feedSources();

  std::vector<std::string> requests;
  auto buildRequests = [&](bool end) {
    requests.clear();
    for (std::size_t i = 0; i < sources.size(); ++i)
      requests.push_back(xplane::subscribeRequest(end ? 0 : kFeedRate, static_cast<std::int32_t>(i),
                                                  sources[i].XPlane));
    for (std::size_t i = 0; i < idSource->Length; ++i)
      requests.push_back(
          xplane::subscribeRequest(end ? 0 : kIdRate, kIdIndexBase + static_cast<std::int32_t>(i),
                                   std::string(idSource->Dataref) + "[" + std::to_string(i) + "]"));
  };
  auto sendAll = [&](bool end) {
    if (simAddress.empty()) return;
    buildRequests(end);
    std::string problem;
    for (const auto& r : requests)
      if (const std::string p = sim->sendTo(simAddress, simPort, r); !p.empty()) problem = p;
    say(o, std::string(end ? "ended" : "sent") + " " + std::to_string(requests.size()) +
               " subscriptions at " + simAddress + ":" + std::to_string(simPort) +
               (problem.empty() ? "" : " (" + problem + ")"));
  };

  std::int64_t lastDataMs = -1000000, lastSubscribeMs = -1000000;
  Beat beat;
  std::string bytes, from;
  std::vector<xplane::IndexedValue> pairs;
  while (!stopRequested) {
    std::int64_t now = nowMs();
    // The beacon: where X-Plane is, and that it is there.
    for (int n = 0; beacon && n < 16; ++n) {
      if (beacon->receive(bytes, 1024, 0, &from) != SocketWait::Data) break;
      const auto b = xplane::parseBeacon(bytes);
      // External visuals (2) and instructor stations (3) announce themselves too; only the
      // simulator that flies the aircraft is followed.
      if (!b || b->Role == 2 || b->Role == 3) continue;
      // A beacon looped back on this computer may carry no source address.
      if (from == "0.0.0.0") from = "127.0.0.1";
      // Another simulator's beacon takes over only from one that has gone quiet, so two
      // on one network never make the link jump between them.
      if ((from != simAddress || b->Port != simPort) &&
          (simAddress.empty() || now - lastDataMs > 3000)) {
        say(o, "X-Plane " + std::to_string(b->Version) + " on '" + b->ComputerName + "' at " +
                   from + ":" + std::to_string(b->Port));
        simAddress = from;
        simPort = b->Port;
        lastSubscribeMs = -1000000;
      }
    }
    // Subscribe while nothing arrives: at first, after a restart, when answers are late.
    if (!simAddress.empty() && now - lastDataMs > 2000 && now - lastSubscribeMs >= 2000) {
      sendAll(false);
      lastSubscribeMs = now;
    }
    const int wait = beat.waitMs(now);
    for (int n = 0; n < 64; ++n) {
      int fromPort = 0;
      bool cut = false;
      if (sim->receive(bytes, 8192, n == 0 ? wait : 0, &from, &fromPort, &cut) != SocketWait::Data)
        break;
      if (cut || from != simAddress || !xplane::parseValues(bytes, pairs)) {
        if (o.Verbose) say(o, "ignored " + std::to_string(bytes.size()) + " bytes from " + from);
        continue;
      }
      bool ours = false;
      for (const auto& p : pairs) {
        if (p.Index >= 0 && static_cast<std::size_t>(p.Index) < sources.size()) {
          values.setXPlane(static_cast<std::size_t>(p.Index), p.Value);
          ours = true;
        } else if (p.Index >= kIdIndexBase) {
          ours |= idText.set(static_cast<std::size_t>(p.Index - kIdIndexBase), p.Value);
        }
      }
      if (!ours) continue;
      now = nowMs();
      lastDataMs = now;
      tracker.heard(now);
      if (const auto text = idText.text()) {
        const std::string reported = cleanAircraftId(xplane::idFromText(idSource->Name, *text));
        tracker.reported(reported.empty() ? reported : rules.map(reported), now);
      }
    }
    now = nowMs();
    const bool wasPresent = tracker.present();
    out.command(tracker.poll(now));
    if (wasPresent && !tracker.present()) {
      say(o, "X-Plane is silent");
      values.clear();
      idText.clear();
    }
    if (beat.due(now) && tracker.present()) out.feed(values.feedText(), now);
  }
  sendAll(true);
  return 0;
}

// --- FlightGear --------------------------------------------------------------------------

int runFlightGear(const Options& o, const IdRules& rules, Outbox& out) {
  const flightgear::IdSource* idSource = flightgear::findIdSource(o.Id.empty() ? "aircraft" : o.Id);
  if (!idSource) return fail("--id for flightgear is aircraft or description");
  const auto address = resolveIPv4(o.Host.empty() ? "127.0.0.1" : o.Host);
  if (!address) return fail("'" + o.Host + "' does not resolve to an IPv4 address");
  const int port = o.Port != 0 ? o.Port : flightgear::kDefaultPort;
  const auto& sources = feedSources();
  std::vector<std::string> paths;
  for (const auto& s : sources) paths.push_back(s.FlightGear);
  paths.push_back(idSource->Path);

  TrackerOptions to;
  to.StopWhenGone = o.StopWhenGone;
  to.GoneAfterMs = o.GoneAfterSeconds * 1000LL;
  AircraftTracker tracker(to);
  FlightValues values;
  Beat beat;
  std::int64_t lastTryMs = -1000000;
  std::string bytes;
  std::vector<std::string> lines;

  while (!stopRequested) {
    std::int64_t now = nowMs();
    std::unique_ptr<TcpStream> stream;
    if (now - lastTryMs >= 2000) {
      lastTryMs = now;
      std::string error;
      stream = connectTcp(*address, port, 2000, error);
      if (!stream)
        say(o, "no property server at " + *address + ":" + std::to_string(port) + ": " + error);
    }
    flightgear::PropertySession session(paths);
    flightgear::LineReader reader;
    std::int64_t lastLineMs = nowMs(), lastProbeMs = nowMs();
    if (stream) {
      say(o, "connected to " + *address + ":" + std::to_string(port));
      if (const auto p = stream->send(session.opening(), 2000); !p.empty()) stream.reset();
    }
    // One connection; without one, the tracker still counts the silence.
    while (!stopRequested) {
      now = nowMs();
      if (stream) {
        bool closed = false;
        for (int n = 0; n < 16; ++n) {
          const SocketWait w = stream->receive(bytes, 4096, n == 0 ? beat.waitMs(now) : 0);
          if (w == SocketWait::Timeout) break;
          if (w != SocketWait::Data) {
            closed = true;
            break;
          }
          lines.clear();
          reader.take(bytes, lines);
          now = nowMs();
          for (const auto& line : lines) {
            lastLineMs = now;
            const auto update = session.take(line);
            if (!update) continue;
            tracker.heard(now);
            if (update->first == idSource->Path) {
              const std::string reported = cleanAircraftId(update->second);
              tracker.reported(reported.empty() ? reported : rules.map(reported), now);
              continue;
            }
            double v = 0;
            for (std::size_t i = 0; i < sources.size(); ++i)
              if (update->first == sources[i].FlightGear && propertyNumber(update->second, v))
                values.setFlightGear(i, v);
          }
        }
        // The id is asked for every second: its answer shows the server is alive while the
        // values stand still (paused).
        if (!closed && now - lastProbeMs >= 1000) {
          lastProbeMs = now;
          const std::string probe = session.probe(idSource->Path);
          if (!probe.empty() && !stream->send(probe, 1000).empty()) closed = true;
        }
        if (closed || now - lastLineMs > 3000) {
          say(o, closed ? "the property server closed the connection"
                        : "the property server is silent");
          stream.reset();
        }
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(beat.waitMs(now)));
      }
      now = nowMs();
      const bool wasPresent = tracker.present();
      out.command(tracker.poll(now));
      if (wasPresent && !tracker.present()) {
        say(o, "FlightGear is silent");
        values.clear();
      }
      if (beat.due(now) && tracker.present()) out.feed(values.feedText(), now);
      if (!stream && now - lastTryMs >= 2000) break;  // try to connect again
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  std::vector<std::string> args = programArguments(argc, argv);
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    std::optional<std::string> inlineValue;
    if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
      inlineValue = a.substr(a.find('=') + 1);
      a = a.substr(0, a.find('='));
    }
    auto value = [&](std::string& into) -> bool {
      if (inlineValue) {
        into = *inlineValue;
        return true;
      }
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      std::fputs(usage().c_str(), stdout);
      return 0;
    } else if (a == "--verbose") {
      o.Verbose = true;
    } else if (a == "--stop-when-gone") {
      o.StopWhenGone = true;
    } else if (a == "--host" || a == "--id" || a == "--rules" || a == "--interface") {
      if (!value(v)) return fail(a + " needs a value");
      (a == "--host"    ? o.Host
       : a == "--id"    ? o.Id
       : a == "--rules" ? o.RulesFile
                        : o.Interface) = v;
    } else if (a == "--group" || a == "--listen-port" || a == "--feed-port") {
      if (!value(v)) return fail(a + " needs a value");
      (a == "--group" ? o.Group : a == "--listen-port" ? o.ListenPort : o.FeedPort) = v;
    } else if (a == "--port") {
      if (!value(v) || !toNumber(v, 1, 65535, o.Port))
        return fail("--port needs a port number (1 to 65535)");
    } else if (a == "--ttl") {
      if (!value(v) || !toNumber(v, 0, 255, o.Ttl))
        return fail("--ttl needs a number from 0 to 255");
    } else if (a == "--gone-after") {
      if (!value(v) || !toNumber(v, 1, 3600, o.GoneAfterSeconds))
        return fail("--gone-after needs a number of seconds from 1 to 3600");
    } else if (a.rfind("--", 0) == 0) {
      return fail("unknown option " + a + " (--help lists them)");
    } else if (o.Simulator.empty() && (a == "xplane" || a == "flightgear")) {
      o.Simulator = a;
    } else {
      return fail("'" + a + "' is not understood: give xplane or flightgear (--help says more)");
    }
  }
  if (o.Simulator.empty())
    return fail("say which simulator: xplane or flightgear (--help says more)");
  if (!o.Interface.empty() && !isIPv4Address(o.Interface))
    return fail("--interface needs a local IPv4 address");

  IdRules rules;
  if (!o.RulesFile.empty()) {
    std::string text;
    try {
      if (!readFileBytes(o.RulesFile, text, FileKind::Small))
        return fail("cannot read the rules file " + o.RulesFile);
    } catch (const std::exception& e) {
      return fail(std::string("the rules file ") + e.what());
    }
    std::string error;
    if (!rules.parse(text, error)) return fail(o.RulesFile + ": " + error);
  }

  HostPlatform platform;
  if (!o.Group || !o.ListenPort || !o.FeedPort) {
    // The main program's settings file, as vantrel-send reads it.
    const std::string dataFolder = platform.applicationDataFolder() + "/Quorvane/Dexalune";
    const std::filesystem::path program =
        std::filesystem::path(platform.executablePath()).parent_path() / "vantrel";
    Settings settings;
    try {
      settings = readSettings(settingsFilePath(dataFolder, program.string()),
                              program.parent_path().string());
    } catch (const std::exception& e) {
      return fail(std::string("the settings file ") + e.what());
    }
    if (!o.Group) o.Group = settings.MulticastGroup;
    if (!o.ListenPort) o.ListenPort = settings.ListenPort;
    if (!o.FeedPort) o.FeedPort = settings.FlightSimPort;
  }
  if (!isMulticastGroup(*o.Group))
    return fail("'" + *o.Group +
                "' is not a multicast group address (224.0.0.0 to 239.255.255.255)");
  int listenPort = 0, feedPort = 0;
  if (!toNumber(*o.ListenPort, 1, 65535, listenPort))
    return fail("'" + *o.ListenPort + "' is not a port number (1 to 65535)");
  if (!toNumber(*o.FeedPort, 1, 65535, feedPort))
    return fail("'" + *o.FeedPort + "' is not a port number (1 to 65535)");

  UdpOptions sendOptions;
  sendOptions.MulticastTtl = o.Ttl;
  sendOptions.MulticastInterface = o.Interface;
  std::string error;
  auto sender = openUdpSocket(sendOptions, error);
  if (!sender) return fail("cannot open a UDP socket: " + error);
  Outbox out{o, *sender, *o.Group, listenPort, feedPort};
  say(o, "commands to " + *o.Group + ":" + std::to_string(listenPort) + ", feed to " + *o.Group +
             ":" + std::to_string(feedPort) + " (TTL " + std::to_string(o.Ttl) + ")");

  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  return o.Simulator == "xplane" ? runXPlane(o, rules, out) : runFlightGear(o, rules, out);
}
