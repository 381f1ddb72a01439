// vantrel-link: follows X-Plane or FlightGear over their own network interfaces and drives
// Vantrel from them: the aircraft id to the command listener, needle values to the
// instruments. Nothing is installed inside the simulator. The sessions (link/) decide
// everything; this program only moves their bytes through sockets.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/Settings.h"
#include "link/FlightGear.h"
#include "link/XPlane.h"
#include "net/Datagram.h"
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
std::int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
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
      "the flight values to the instruments as soon as new ones arrive (at most 20 times a\n"
      "second, at least once a second while nothing changes).\n"
      "\n"
      "X-Plane: found by its beacon (multicast 239.255.1.1, port 49707; a beacon sent to this\n"
      "computer alone is not taken) unless --host is given; the link subscribes to datarefs\n"
      "over X-Plane's UDP port (--port, default 49000) and ends the subscriptions when it ends\n"
      "(X-Plane must accept incoming connections). A simulator whose values do not come is\n"
      "asked again after 2 s, then after twice as long each time, up to 16 s; one found by its\n"
      "beacon that stays silent for the time of --gone-after is no longer asked at all.\n"
      "FlightGear: start it with its property server, --telnet=socket,bi,20,,5401,tcp; the\n"
      "link connects to it (--host, default 127.0.0.1; --port, default 5401) and reads every\n"
      "value with get, 20 times a second. A FlightGear that is still loading accepts the\n"
      "connection long before it answers: the link waits on that one connection (up to 4\n"
      "minutes); one that stops answering for 3 s is connected to again.\n"
      "\n"
      "Options:\n"
      "  --host H           the simulator's computer (name or IPv4 address)\n"
      "  --port N           the simulator's port\n"
      "  --id WHAT          what names the aircraft. X-Plane: icao (default; the ICAO type, the\n"
      "                     same for every livery), tailnum, title (the name in the aircraft\n"
      "                     list; X-Plane 11 or later), file (the .acf file's name; a path of\n"
      "                     more than 255 characters gives no id). FlightGear: aircraft\n"
      "                     (default; /sim/aircraft), description (/sim/description)\n"
      "  --rules FILE       lines PATTERN = ID (\"*\" any run of characters, \"?\" one; case\n"
      "                     matters; # starts a comment): the first pattern that matches what the\n"
      "                     simulator reports gives the id sent, e.g. B738* = B737. With no match\n"
      "                     the id is sent as reported. An id loses the blanks at either end\n"
      "                     (blanks inside are kept), control characters, characters outside\n"
      "                     ASCII and | : \"; at most 64 characters are kept\n"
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
      "(the instruments of every computer of a cockpit join the group); a value that cannot be\n"
      "right for its name (a heading of 1e20) is left out:\n";
  for (const auto& s : feedSources()) {
    const std::string note = *s.XPlaneNote ? std::string(" (") + s.XPlaneNote + ")" : "";
    char line[400];
    std::snprintf(line, sizeof line, "  %-5s %-19s X-Plane %s%s\n  %-25s FlightGear %s\n", s.Name,
                  s.Unit, s.XPlane, note.c_str(), "", s.FlightGear);
    u += line;
  }
  u += "\n"
       "Robustness: packets that are short, long, of another kind or from another computer are\n"
       "ignored; a FlightGear line that is not the answer to an open question (an error line)\n"
       "is never a value nor an id; an id is sent only once it has stayed the same for 0.4\n"
       "seconds.\n"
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

// --- the command line ----------------------------------------------------------------------

// An option that takes a value: where the value goes, checked.
std::string takeValue(Options& o, const std::string& name, const std::string& v) {
  if (name == "--host") o.Host = v;
  if (name == "--id") o.Id = v;
  if (name == "--rules") o.RulesFile = v;
  if (name == "--interface") o.Interface = v;
  if (name == "--group") o.Group = v;
  if (name == "--listen-port") o.ListenPort = v;
  if (name == "--feed-port") o.FeedPort = v;
  if (name == "--port" && !toNumber(v, 1, 65535, o.Port))
    return "--port needs a port number (1 to 65535)";
  if (name == "--ttl" && !toNumber(v, 0, 255, o.Ttl)) return "--ttl needs a number from 0 to 255";
  if (name == "--gone-after" && !toNumber(v, 1, 3600, o.GoneAfterSeconds))
    return "--gone-after needs a number of seconds from 1 to 3600";
  return {};
}

bool takesValue(const std::string& name) {
  static const char* const names[] = {"--host",  "--id",          "--rules",     "--interface",
                                      "--group", "--listen-port", "--feed-port", "--port",
                                      "--ttl",   "--gone-after"};
  return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return name == n; });
}

// One argument (and the value that follows it, when it takes one): empty when understood;
// "help" when the help was asked for; else the problem.
std::string parseOne(const std::vector<std::string>& args, std::size_t& i, Options& o) {
  std::string a = args[i];
  std::optional<std::string> inlineValue;
  if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
    inlineValue = a.substr(a.find('=') + 1);
    a = a.substr(0, a.find('='));
  }
  if (a == "--help" || a == "-h") return "help";
  if (a == "--verbose") o.Verbose = true;
  if (a == "--stop-when-gone") o.StopWhenGone = true;
  if (a == "--verbose" || a == "--stop-when-gone") return {};
  if (takesValue(a)) {
    if (!inlineValue && i + 1 >= args.size()) return a + " needs a value";
    return takeValue(o, a, inlineValue ? *inlineValue : args[++i]);
  }
  if (a.rfind("--", 0) == 0) return "unknown option " + a + " (--help lists them)";
  if (o.Simulator.empty() && (a == "xplane" || a == "flightgear")) {
    o.Simulator = a;
    return {};
  }
  return "'" + a + "' is not understood: give xplane or flightgear (--help says more)";
}

// Empty when understood; "help" when the help was asked for; else the problem.
std::string parseArguments(const std::vector<std::string>& args, Options& o) {
  for (std::size_t i = 0; i < args.size(); ++i)
    if (std::string p = parseOne(args, i, o); !p.empty()) return p;
  if (o.Simulator.empty()) return "say which simulator: xplane or flightgear (--help says more)";
  if (!o.Interface.empty() && !isIPv4Address(o.Interface))
    return "--interface needs a local IPv4 address";
  return {};
}

std::string readRules(const std::string& file, IdRules& rules) {
  if (file.empty()) return {};
  std::string text;
  try {
    // A pipe or device named as the rules file is refused, never read without end.
    if (!readFileBytes(file, text, FileKind::Small)) return "cannot read the rules file " + file;
  } catch (const std::exception& e) {
    return std::string("the rules file ") + e.what();
  }
  std::string error;
  if (!rules.parse(text, error)) return file + ": " + error;
  return {};
}

// --- what goes to Vantrel ------------------------------------------------------------------

struct Outbox {
  const Options& options;
  UdpSocket& socket;
  std::string group;
  int listenPort = 0;
  int feedPort = 0;
  std::int64_t lastFeedSaidMs = 0;
  // The feed's delay over the arrival of the data it carries, for --verbose.
  std::int64_t dataSinceUs = -1;
  std::vector<std::int64_t> delaysUs;

  void dataArrived(std::int64_t atUs) {
    if (dataSinceUs < 0) dataSinceUs = atUs;
  }

  void feed(const std::string& text, bool news, std::int64_t now) {
    const std::string problem = socket.sendTo(group, feedPort, text);
    if (news && dataSinceUs >= 0 && delaysUs.size() < 100000)
      delaysUs.push_back(nowUs() - dataSinceUs);
    if (news) dataSinceUs = -1;
    if (now - lastFeedSaidMs < 1000) return;
    lastFeedSaidMs = now;
    say(options, "feed " + text + (problem.empty() ? "" : " (failed: " + problem + ")"));
  }

  void perform(SessionOutput& out, std::int64_t now) {
    for (const auto& note : out.Notes) say(options, note);
    for (const auto& command : out.Commands) {
      const std::string problem = socket.sendTo(group, listenPort, command);
      say(options, "sent " + command + " to " + group + ":" + std::to_string(listenPort) +
                       (problem.empty() ? "" : " (failed: " + problem + ")"));
    }
    for (const auto& text : out.Feeds) feed(text, out.FeedNews, now);
  }

  // Data that brought nothing new is not waited for.
  void settled(bool newsPending) {
    if (!newsPending) dataSinceUs = -1;
  }

  // The median and the largest delay, in milliseconds.
  std::string delays() {
    if (delaysUs.empty()) return "no feed carried new data";
    std::sort(delaysUs.begin(), delaysUs.end());
    char line[160];
    std::snprintf(line, sizeof line,
                  "feed delay over the arrival of its data: median %.2f ms, 90%% %.2f ms, "
                  "largest %.2f ms (%zu feeds)",
                  delaysUs[delaysUs.size() / 2] / 1000.0,
                  delaysUs[delaysUs.size() * 9 / 10] / 1000.0, delaysUs.back() / 1000.0,
                  delaysUs.size());
    return line;
  }
};

TrackerOptions trackerOptions(const Options& o) {
  TrackerOptions t;
  t.StopWhenGone = o.StopWhenGone;
  t.GoneAfterMs = o.GoneAfterSeconds * 1000LL;
  return t;
}

int waitMs(std::int64_t wakeMs) {
  return static_cast<int>(std::clamp<std::int64_t>(wakeMs - nowMs(), 0, 100));
}

// --- X-Plane ---------------------------------------------------------------------------

void sendToSimulator(UdpSocket& sim, SessionOutput& out, const Options& o) {
  std::string problem;
  for (const auto& d : out.ToSimulator)
    if (std::string p = sim.sendTo(d.Address, d.Port, d.Bytes); !p.empty()) problem = p;
  if (!problem.empty()) say(o, "sending to X-Plane failed: " + problem);
}

// The datagrams waiting on the beacon port and on the link's own port.
struct Received {
  std::string bytes, from, to;
};
void receiveXPlane(UdpSocket* beacon, UdpSocket& sim, xplane::XPlaneSession& session, Outbox& box,
                   SessionOutput& out, Received& r) {
  std::string& bytes = r.bytes;
  std::string& from = r.from;
  std::string& to = r.to;
  for (int n = 0; beacon && n < 16; ++n) {
    if (beacon->receive(bytes, 1024, 0, &from, nullptr, nullptr, &to) != SocketWait::Data) break;
    session.beacon(bytes, from, to, nowMs(), out);
  }
  const int wait = waitMs(session.nextWakeMs(nowMs()));
  for (int n = 0; n < 64; ++n) {
    bool cut = false;
    if (sim.receive(bytes, 8192, n == 0 ? wait : 0, &from, nullptr, &cut) != SocketWait::Data)
      break;
    box.dataArrived(nowUs());
    session.datagram(bytes, from, cut, nowMs(), out);
  }
}

int runXPlane(const Options& o, IdRules rules, Outbox& box) {
  xplane::XPlaneSettings settings;
  settings.Id = xplane::findIdSource(o.Id.empty() ? "icao" : o.Id);
  if (!settings.Id) return fail("--id for xplane is icao, tailnum, title or file");
  settings.Port = o.Port != 0 ? o.Port : xplane::kDefaultPort;
  settings.Tracker = trackerOptions(o);
  settings.Rules = std::move(rules);
  settings.NoteIgnored = o.Verbose;
  std::string error;
  auto sim = openUdpSocket(UdpOptions{}, error);
  if (!sim) return fail("cannot open a UDP socket: " + error);
  std::unique_ptr<UdpSocket> beacon;
  if (!o.Host.empty()) {
    const auto address = resolveIPv4(o.Host);
    if (!address) return fail("'" + o.Host + "' does not resolve to an IPv4 address");
    settings.Host = *address;
  } else {
    UdpOptions b;
    b.Port = xplane::kBeaconPort;
    b.ReuseAddress = true;  // other programs on this computer may listen too
    b.JoinGroup = xplane::kBeaconGroup;
    b.JoinInterface = o.Interface;
    b.ReportDestination = true;
    beacon = openUdpSocket(b, error);
    if (!beacon) return fail("cannot listen for X-Plane's beacon: " + error);
    say(o, "listening for X-Plane's beacon on " + std::string(xplane::kBeaconGroup) + ":" +
               std::to_string(xplane::kBeaconPort));
  }
  xplane::XPlaneSession session(std::move(settings));
  SessionOutput out;
  Received received;
  while (!stopRequested) {
    out.clear();
    receiveXPlane(beacon.get(), *sim, session, box, out, received);
    session.tick(nowMs(), out);
    sendToSimulator(*sim, out, o);
    box.perform(out, nowMs());
    box.settled(session.news());
  }
  out.clear();
  session.end(out);
  sendToSimulator(*sim, out, o);
  box.perform(out, nowMs());
  return 0;
}

// --- FlightGear --------------------------------------------------------------------------

struct FlightGearLink {
  const Options& o;
  std::string address;
  int port;
  flightgear::FlightGearSession session;
  std::unique_ptr<TcpStream> stream;
  std::string bytes;

  void connect(SessionOutput& out) {
    std::string error;
    stream = connectTcp(address, port, 1000, error);
    if (stream)
      session.connected(nowMs(), out);
    else
      session.connectFailed(address + ":" + std::to_string(port) + ": " + error, nowMs(), out);
  }

  void receive(Outbox& box, SessionOutput& out) {
    const int wait = waitMs(session.nextWakeMs(nowMs()));
    if (!stream) {
      std::this_thread::sleep_for(std::chrono::milliseconds(wait));
      return;
    }
    for (int n = 0; n < 16 && stream; ++n) {
      const SocketWait w = stream->receive(bytes, 65536, n == 0 ? wait : 0);
      if (w == SocketWait::Timeout) break;
      if (w != SocketWait::Data) {
        session.closed(nowMs(), out);
        break;
      }
      box.dataArrived(nowUs());
      session.received(bytes, nowMs(), out);
    }
  }

  void send(SessionOutput& out) {
    if (out.CloseStream) stream.reset();
    if (!stream || out.ToStream.empty()) return;
    if (const std::string p = stream->send(out.ToStream, 1000); !p.empty()) {
      SessionOutput more;
      session.closed(nowMs(), more);
      stream.reset();
      say(o, "sending to FlightGear failed: " + p);
    }
  }
};

int runFlightGear(const Options& o, IdRules rules, Outbox& box) {
  flightgear::FlightGearSettings settings;
  settings.Id = flightgear::findIdSource(o.Id.empty() ? "aircraft" : o.Id);
  if (!settings.Id) return fail("--id for flightgear is aircraft or description");
  settings.Tracker = trackerOptions(o);
  settings.Rules = std::move(rules);
  const auto address = resolveIPv4(o.Host.empty() ? "127.0.0.1" : o.Host);
  if (!address) return fail("'" + o.Host + "' does not resolve to an IPv4 address");
  FlightGearLink link{o,
                      *address,
                      o.Port != 0 ? o.Port : flightgear::kDefaultPort,
                      flightgear::FlightGearSession(std::move(settings)),
                      nullptr,
                      {}};
  SessionOutput out;
  while (!stopRequested) {
    out.clear();
    if (link.session.wantsConnection(nowMs())) link.connect(out);
    link.receive(box, out);
    link.session.tick(nowMs(), out);
    link.send(out);
    box.perform(out, nowMs());
    box.settled(link.session.news());
  }
  return 0;
}

// The group and ports from the options, else from the main program's settings file, read
// as vantrel-send reads it.
std::string destinations(Options& o, int& listenPort, int& feedPort) {
  if (!o.Group || !o.ListenPort || !o.FeedPort) {
    HostPlatform platform;
    const std::string appPath = programFolderPath(platform.executablePath());
    const std::string dataFolder = dataFolderPath(platform.applicationDataFolder());
    Settings settings;
    try {
      settings = readSettings(programSettingsPath(dataFolder, appPath), appPath);
    } catch (const std::exception& e) {
      return std::string("the settings file ") + e.what();
    }
    if (!o.Group) o.Group = settings.MulticastGroup;
    if (!o.ListenPort) o.ListenPort = settings.ListenPort;
    if (!o.FeedPort) o.FeedPort = settings.FlightSimPort;
  }
  if (!isMulticastGroup(*o.Group))
    return "'" + *o.Group + "' is not a multicast group address (224.0.0.0 to 239.255.255.255)";
  if (!toNumber(*o.ListenPort, 1, 65535, listenPort))
    return "'" + *o.ListenPort + "' is not a port number (1 to 65535)";
  if (!toNumber(*o.FeedPort, 1, 65535, feedPort))
    return "'" + *o.FeedPort + "' is not a port number (1 to 65535)";
  return {};
}

}  // namespace

int main(int argc, char* argv[]) {
  Options o;
  if (const std::string p = parseArguments(programArguments(argc, argv), o); !p.empty()) {
    if (p != "help") return fail(p);
    std::fputs(usage().c_str(), stdout);
    return 0;
  }
  IdRules rules;
  if (const std::string p = readRules(o.RulesFile, rules); !p.empty()) return fail(p);
  int listenPort = 0, feedPort = 0;
  if (const std::string p = destinations(o, listenPort, feedPort); !p.empty()) return fail(p);

  UdpOptions sendOptions;
  sendOptions.MulticastTtl = o.Ttl;
  sendOptions.MulticastInterface = o.Interface;
  std::string error;
  auto sender = openUdpSocket(sendOptions, error);
  if (!sender) return fail("cannot open a UDP socket: " + error);
  Outbox box{o, *sender, *o.Group, listenPort, feedPort, 0, -1, {}};
  say(o, "commands to " + *o.Group + ":" + std::to_string(listenPort) + ", feed to " + *o.Group +
             ":" + std::to_string(feedPort) + " (TTL " + std::to_string(o.Ttl) + ")");

  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  const int status = o.Simulator == "xplane" ? runXPlane(o, std::move(rules), box)
                                             : runFlightGear(o, std::move(rules), box);
  say(o, box.delays());
  return status;
}
