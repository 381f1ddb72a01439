// The simulator sessions over timelines, without sockets: what arrives when, and what the
// link sends to the simulator, to the command listener and to the instruments.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "link/FlightGear.h"
#include "link/XPlane.h"

namespace vantrel::link {
namespace {

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : " ") + x;
  return s;
}

// --- FlightGear ------------------------------------------------------------------------

// A property server's answers in prompt mode, as the real one writes them.
std::string answer(const std::string& path, const std::string& value,
                   const std::string& type = "double") {
  return path + " = '" + value + "' (" + type + ")\r\n/> ";
}

// The answers to one whole round of gets (each path of the session, in order).
std::string round(const flightgear::FlightGearSession& s,
                  const std::map<std::string, std::string>& values,
                  const std::string& aircraft = "c172p") {
  std::string text;
  for (const auto& p : s.paths()) {
    if (p == "/sim/aircraft") {
      text += answer(p, aircraft, "string");
    } else {
      const auto v = values.find(p);
      text += v == values.end() ? answer(p, "", "unknown") : answer(p, v->second);
    }
  }
  return text;
}

enum class Fg { Connect, Refused, Bytes, Closed, Tick };

struct FgStep {
  std::int64_t at;
  Fg what;
  std::string bytes;
  const char* command;  // the commands sent, joined; nullptr: not checked
  const char* feedHas;  // in the last feed sent; "": no feed; nullptr: not checked
  bool close = false;   // the connection is given up
  int gets = -1;        // gets asked in this step; -1: not checked
};

// command: the commands sent, joined (nullptr: not checked); feedHas: in the last feed
// ("": no feed; nullptr: not checked).
void expectSent(const SessionOutput& out, const char* command, const char* feedHas,
                const std::string& where) {
  if (command) {
    EXPECT_EQ(joined(out.Commands), command) << where;
  }
  if (!feedHas) return;
  if (!*feedHas) {
    EXPECT_TRUE(out.Feeds.empty()) << where << " " << joined(out.Feeds);
    return;
  }
  ASSERT_FALSE(out.Feeds.empty()) << where;
  EXPECT_NE(out.Feeds.back().find(feedHas), std::string::npos) << out.Feeds.back() << " " << where;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void play(flightgear::FlightGearSession& s, const std::vector<FgStep>& steps) {
  SessionOutput out;
  for (const auto& step : steps) {
    out.clear();
    if (step.what == Fg::Connect) s.connected(step.at, out);
    if (step.what == Fg::Refused) s.connectFailed("refused", step.at, out);
    if (step.what == Fg::Bytes) s.received(step.bytes, step.at, out);
    if (step.what == Fg::Closed) s.closed(step.at, out);
    s.tick(step.at, out);
    const std::string where = "at " + std::to_string(step.at) + ": " + joined(out.Notes);
    expectSent(out, step.command, step.feedHas, where);
    EXPECT_EQ(out.CloseStream, step.close) << where;
    if (step.gets >= 0) {
      EXPECT_EQ(count(out.ToStream, "get "), step.gets) << where;
    }
    for (const auto& c : out.Commands) EXPECT_EQ(c.find("Error"), std::string::npos) << c;
  }
}

flightgear::FlightGearSettings fgSettings() {
  flightgear::FlightGearSettings f;
  f.Tracker = TrackerOptions{true, 5000, 400};
  return f;
}

const std::map<std::string, std::string> kLevel = {
    {"/orientation/pitch-deg", "2.5"},
    {"/orientation/roll-deg", "-24.25"},
    {"/instrumentation/airspeed-indicator/indicated-speed-kt", "101"},
    {"/controls/gear/brake-parking", "false"}};

TEST(FlightGearSession, EveryPathIsAskedAtTheFeedRateAndTiedOnesFollowTheFlight) {
  flightgear::FlightGearSession s(fgSettings());
  const int n = static_cast<int>(s.paths().size());
  auto banked = kLevel;
  banked["/orientation/roll-deg"] = "-30";
  play(s, {
              {0, Fg::Connect, "", "", "", false, 1},  // one question while it may load
              {40, Fg::Bytes, answer("/sim/aircraft", "c172p", "string"), "", "", false, n},
              {60, Fg::Tick, "", "", "", false, 0},  // one round on its way: not asked yet
              {90, Fg::Bytes, round(s, kLevel), "", "roll=-24.25", false, n},
              {100, Fg::Tick, "", "", "", false, 0},
              {140, Fg::Bytes, round(s, banked), "", "roll=-30", false, n},
              {440, Fg::Tick, "", "PNL:c172p", nullptr},
          });
  EXPECT_LE(s.outstanding(), 2 * s.paths().size());
}

TEST(FlightGearSession, ErrorLinesAndStrayAnswersAreNeverAValueNorAnId) {
  flightgear::FlightGearSession s(fgSettings());
  const std::string error = "Error:Tied properties cannot register listeners\r\n";
  std::string mixed = round(s, kLevel);
  // Error lines between the answers, an echo, and an answer to a question never asked.
  mixed.insert(0, error + "subscribe /orientation/pitch-deg\r\n");
  mixed.insert(mixed.size() / 2, error + answer("/not/asked", "c172p", "string"));
  play(s, {
              {0, Fg::Connect, "", "", ""},
              // While it loads it may answer with an error: that is no answer to the get.
              {30000, Fg::Bytes, error, "", "", false, 0},
              {30010, Fg::Bytes, "/sim/aircraft = '' (none)\r\n/> ", "", "", false},
              {30060, Fg::Bytes, mixed, "", "pitch=2.5"},
              {30120, Fg::Bytes, error + error, "", ""},
              {30500, Fg::Tick, "", "PNL:c172p", nullptr},
          });
}

TEST(FlightGearSession, ALoadingServerKeepsItsOneConnectionUntilTheBoundedWait) {
  auto settings = fgSettings();
  settings.LoadWaitMs = 120000;
  flightgear::FlightGearSession s(settings);
  play(s, {
              {0, Fg::Connect, "", "", "", false, 1},
              {3000, Fg::Tick, "", "", "", false, 0},  // no storm of new connections
              {5000, Fg::Tick, "", "", "", false, 0},  // never heard: nothing to stop
              {60000, Fg::Tick, "", "", "", false, 0},
              {119999, Fg::Tick, "", "", "", false, 0},
              {120000, Fg::Tick, "", "", "", true, 0},  // given up after the wait
          });
  EXPECT_EQ(s.state(), flightgear::FlightGearSession::State::Idle);
  EXPECT_FALSE(s.wantsConnection(120999));
  EXPECT_TRUE(s.wantsConnection(121000));
  // Refused connections are tried again after 2, 4, 8 and then every 8 seconds.
  SessionOutput out;
  std::int64_t at = 121000;
  for (std::int64_t wait : {2000, 4000, 8000, 8000}) {
    s.connectFailed("refused", at, out);
    EXPECT_FALSE(s.wantsConnection(at + wait - 1));
    EXPECT_TRUE(s.wantsConnection(at + wait));
    at += wait;
  }
  // Once it answers, the next failure is tried again after a second.
  s.connected(at, out);
  s.received(answer("/sim/aircraft", "c172p", "string"), at + 10, out);
  s.closed(at + 20, out);
  EXPECT_TRUE(s.wantsConnection(at + 1020));
}

TEST(FlightGearSession, LateAnswersFindTheirOwnQuestionAndAStallOpensANewConnection) {
  flightgear::FlightGearSession s(fgSettings());
  const std::string first = round(s, kLevel);
  auto later = kLevel;
  later["/orientation/pitch-deg"] = "7";
  play(s, {
              {0, Fg::Connect, "", "", ""},
              {10, Fg::Bytes, answer("/sim/aircraft", "c172p", "string"), "", ""},
              {60, Fg::Tick, "", "", ""},
              {500, Fg::Tick, "", "PNL:c172p", ""},
              // Stopped for two seconds: the answers come late, on the same connection, each
              // for its own property, and go out as they come (two back to back, then coalesced).
              {2060, Fg::Bytes, first.substr(0, first.size() / 2), "", "pitch=2.5"},
              {2061, Fg::Bytes, first.substr(first.size() / 2) + round(s, later), "", "pitch=7"},
              {2110, Fg::Tick, "", "", ""},
              // Then silent for three seconds with questions open: a new connection, and
              // nothing of the old one is read again.
              {5600, Fg::Tick, "", "", nullptr, true},
              {5601, Fg::Bytes, round(s, later), "", nullptr, false, 0},
              {7500, Fg::Tick, "", "PNL:Stop", ""},
          });
  EXPECT_EQ(s.outstanding(), 0u);
  EXPECT_TRUE(s.wantsConnection(6600));
  // The new connection starts with one question again.
  play(s, {
              {6600, Fg::Connect, "", "", "", false, 1},
              {6700, Fg::Bytes, answer("/sim/aircraft", "c172p", "string"), "", ""},
              {7200, Fg::Tick, "", "PNL:c172p|PNL:Start", nullptr},
          });
}

TEST(FlightGearSession, AnAircraftChangeAndOddValues) {
  flightgear::FlightGearSession s(fgSettings());
  auto odd = kLevel;
  odd["/orientation/heading-magnetic-deg"] = "1e20";
  odd["/instrumentation/altimeter/indicated-altitude-ft"] = "nan";
  odd["/orientation/pitch-deg"] = "Error";
  play(s, {
              {0, Fg::Connect, "", "", ""},
              {10, Fg::Bytes, answer("/sim/aircraft", "c172p", "string"), "", ""},
              {60, Fg::Bytes, round(s, odd), "", "roll=-24.25"},
              {500, Fg::Tick, "", "PNL:c172p", nullptr},
              {510, Fg::Bytes, round(s, odd, "  737-800  "), "", nullptr},
              {960, Fg::Tick, "", "PNL:737-800", nullptr},
          });
  SessionOutput out;
  s.received(round(s, odd), 1000, out);
  s.tick(1100, out);
  ASSERT_FALSE(out.Feeds.empty());
  for (const char* absent : {"hdg=", "alt=", "pitch="})
    EXPECT_EQ(out.Feeds.back().find(absent), std::string::npos) << out.Feeds.back();
}

// --- X-Plane ---------------------------------------------------------------------------

std::string beaconBytes(int port) {
  std::string b("BECN\0\x01\x02", 7);
  b += xplane::littleEndian32(1);
  b += xplane::littleEndian32(120001);
  b += xplane::littleEndian32(1);
  b += static_cast<char>(port & 0xFF);
  b += static_cast<char>(port >> 8);
  return b + std::string("sim\0", 4);
}

std::string values(const std::vector<std::pair<int, float>>& pairs) {
  std::string r("RREF,", 5);
  for (const auto& [index, value] : pairs) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    r += xplane::littleEndian32(static_cast<std::uint32_t>(index)) + xplane::littleEndian32(bits);
  }
  return r;
}

std::string icao(const std::string& text) {
  std::vector<std::pair<int, float>> pairs;
  for (std::size_t i = 0; i <= text.size(); ++i)
    pairs.emplace_back(xplane::XPlaneSession::kIdIndexBase + static_cast<int>(i),
                       i < text.size() ? static_cast<float>(text[i]) : 0.0f);
  return values(pairs);
}

enum class Xp { Beacon, Data, Tick };

struct XpStep {
  std::int64_t at;
  Xp what;
  std::string bytes;
  std::string from;
  std::string to;  // where a beacon was sent
  int requests;    // datagrams sent to the simulator in this step; -1: not checked
  const char* command;
  const char* feedHas;  // nullptr: not checked; "": none
};

void play(xplane::XPlaneSession& s, const std::vector<XpStep>& steps,
          std::map<std::string, int>* sentTo = nullptr) {
  SessionOutput out;
  for (const auto& step : steps) {
    out.clear();
    if (step.what == Xp::Beacon) s.beacon(step.bytes, step.from, step.to, step.at, out);
    if (step.what == Xp::Data) s.datagram(step.bytes, step.from, false, step.at, out);
    s.tick(step.at, out);
    const std::string where = "at " + std::to_string(step.at) + ": " + joined(out.Notes);
    if (step.requests >= 0) {
      EXPECT_EQ(static_cast<int>(out.ToSimulator.size()), step.requests) << where;
    }
    if (sentTo) {
      for (const auto& d : out.ToSimulator) ++(*sentTo)[d.Address];
    }
    expectSent(out, step.command, step.feedHas, where);
  }
}

xplane::XPlaneSettings xpSettings(const std::string& host = "") {
  xplane::XPlaneSettings x;
  x.Host = host;
  x.Tracker = TrackerOptions{true, 5000, 400};
  return x;
}

const int kSet = static_cast<int>(feedSources().size() + 40);

TEST(XPlaneSession, OnlyABeaconOnTheGroupIsTakenAndItsSimulatorIsFollowed) {
  xplane::XPlaneSession s(xpSettings());
  const std::string sim = "10.0.0.7";
  play(s, {
              // Sent to this computer alone, naming any port: not taken.
              {0, Xp::Beacon, beaconBytes(49000), "192.0.2.1", "127.0.0.1", 0, "", ""},
              {100, Xp::Beacon, beaconBytes(49000), "192.0.2.1", "", 0, "", ""},
              {200, Xp::Beacon, beaconBytes(49000), sim, "239.255.1.1", kSet, "", ""},
              // Values from elsewhere change nothing.
              {300, Xp::Data, values({{0, 99}}), "192.0.2.1", "", 0, "", ""},
              {310, Xp::Data, values({{0, 97.5f}, {3, 1e20f}, {4, 3}}), sim, "", 0, "",
               "ias=97.5;pitch=3"},
              {320, Xp::Data, icao("C172"), sim, "", 0, "", "ias=97.5"},  // back to back
              {330, Xp::Data, icao("C172"), sim, "", 0, "", ""},          // coalesced
              {360, Xp::Tick, "", "", "", 0, "", "ias=97.5"},
              {720, Xp::Data, icao("C172"), sim, "", 0, "PNL:C172", nullptr},
              // Another simulator's beacon does not take over from one that answers.
              {800, Xp::Beacon, beaconBytes(49000), "10.0.0.8", "239.255.1.1", 0, "", nullptr},
              {1800, Xp::Tick, "", "", "", 0, "", "ias=97.5"},  // once a second unchanged
          });
  EXPECT_EQ(s.simulatorAddress(), sim);
}

TEST(XPlaneSession, ASilentSimulatorIsAskedLessAndLessAndGivenUpAfterTheGoneTime) {
  xplane::XPlaneSession s(xpSettings());
  std::map<std::string, int> sentTo;
  const std::string victim = "192.0.2.9";
  std::vector<XpStep> steps = {
      {0, Xp::Beacon, beaconBytes(9), victim, "239.255.1.1", kSet, "", ""}};
  for (std::int64_t t = 100; t < 60000; t += 100)
    steps.push_back({t, Xp::Tick, "", "", "", -1, nullptr, ""});
  play(s, steps, &sentTo);
  // Asked at 0 and 2 s; given up at 5 s.
  EXPECT_EQ(sentTo[victim], 2 * kSet);
  EXPECT_EQ(s.simulatorAddress(), "");

  // Beacons on the group keep naming it: every new finding waits longer, up to 16 s.
  sentTo.clear();
  steps.clear();
  for (std::int64_t t = 60000; t < 120000; t += 100)
    steps.push_back({t, Xp::Beacon, beaconBytes(9), victim, "239.255.1.1", -1, nullptr, ""});
  play(s, steps, &sentTo);
  EXPECT_LE(sentTo[victim], 60 / 8 * kSet);
  EXPECT_GE(sentTo[victim], kSet);
}

TEST(XPlaneSession, ANamedHostIsAskedAgainWithAGrowingWaitUntilItAnswers) {
  xplane::XPlaneSession s(xpSettings("10.0.0.5"));
  std::map<std::string, int> sentTo;
  std::vector<XpStep> steps;
  for (std::int64_t t = 0; t < 60000; t += 100)
    steps.push_back({t, Xp::Tick, "", "", "", -1, nullptr, ""});
  play(s, steps, &sentTo);
  // 0, 2, 6, 14, 30, 46 s.
  EXPECT_EQ(sentTo["10.0.0.5"], 6 * kSet);
  play(s, {
              {60000, Xp::Data, values({{0, 80}}), "10.0.0.5", "", 0, "", "ias=80"},
              {60100, Xp::Data, icao("B738"), "10.0.0.5", "", 0, "", nullptr},
              {60500, Xp::Data, icao("B738"), "10.0.0.5", "", 0, "PNL:B738", nullptr},
              // Silent again: asked after two seconds, Stop after five.
              {62499, Xp::Tick, "", "", "", 0, "", nullptr},
              {62600, Xp::Tick, "", "", "", kSet, "", nullptr},
              {64599, Xp::Tick, "", "", "", 0, "", nullptr},
              {64600, Xp::Tick, "", "", "", kSet, "", nullptr},
              {65500, Xp::Tick, "", "", "", 0, "PNL:Stop", ""},
          });
}

}  // namespace
}  // namespace vantrel::link
