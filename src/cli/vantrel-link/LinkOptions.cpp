#include "LinkOptions.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iterator>

#include "app/Settings.h"
#include "link/Feed.h"
#include "net/Datagram.h"
#include "platform/HostPlatform.h"
#include "platform/Files.h"
#include "platform/Sockets.h"
#include "platform/Text.h"

namespace vantrel::linkcli {

using link::feedSources;

namespace {

bool toNumber(const std::string& text, int low, int high, int& out) {
  int v = 0;
  if (!tryStrToInt(text, v) || v < low || v > high) return false;
  out = v;
  return true;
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

}  // namespace

std::string parseArguments(const std::vector<std::string>& args, Options& o) {
  for (std::size_t i = 0; i < args.size(); ++i)
    if (std::string p = parseOne(args, i, o); !p.empty()) return p;
  if (o.Simulator.empty()) return "say which simulator: xplane or flightgear (--help says more)";
  if (!o.Interface.empty() && !isIPv4Address(o.Interface))
    return "--interface needs a local IPv4 address";
  return {};
}

std::string readRules(const std::string& file, link::IdRules& rules) {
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

// The group and ports from the options, else from the main program's settings file, read
// as vantrel-send reads it.
std::string destinations(Options& o, int& listenPort, int& feedPort) {
  if (!o.Group || !o.ListenPort || !o.FeedPort) {
    HostPlatform platform;
    std::string problem;
    const std::optional<Settings> settings = readProgramSettings(platform, problem);
    if (!settings) return problem;
    if (!o.Group) o.Group = settings->MulticastGroup;
    if (!o.ListenPort) o.ListenPort = settings->ListenPort;
    if (!o.FeedPort) o.FeedPort = settings->FlightSimPort;
  }
  if (!isMulticastGroup(*o.Group))
    return "'" + *o.Group + "' is not a multicast group address (224.0.0.0 to 239.255.255.255)";
  if (!toNumber(*o.ListenPort, 1, 65535, listenPort))
    return "'" + *o.ListenPort + "' is not a port number (1 to 65535)";
  if (!toNumber(*o.FeedPort, 1, 65535, feedPort))
    return "'" + *o.FeedPort + "' is not a port number (1 to 65535)";
  return {};
}

}  // namespace vantrel::linkcli
