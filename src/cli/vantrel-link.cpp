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

#include "link/FlightGear.h"
#include "link/XPlane.h"
#include "net/Datagram.h"
#include "platform/Console.h"
#include "platform/HostPlatform.h"
#include "platform/Paths.h"
#include "platform/Sockets.h"
#include "platform/Text.h"
#include "vantrel-link/LinkOptions.h"

namespace {

using namespace vantrel;
using namespace vantrel::link;
using namespace vantrel::linkcli;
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

int fail(const std::string& message) {
  std::fprintf(stderr, "vantrel-link: %s\n", message.c_str());
  return 1;
}

void say(const Options& o, const std::string& what) {
  if (!o.Verbose) return;
  const auto t = std::chrono::system_clock::now().time_since_epoch();
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(t).count() % 86400000;
  std::fprintf(stderr, "%02lld:%02lld:%02lld.%03lld %s\n", ms / 3600000, ms / 60000 % 60,
               ms / 1000 % 60, ms % 1000, what.c_str());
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
