// The simulator link's protocol pieces: id rules, the tracker's commands, X-Plane's packets,
// FlightGear's property lines and the feed text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "link/Aircraft.h"
#include "link/FlightGear.h"
#include "link/XPlane.h"

namespace vantrel::link {
namespace {

// Rules are tried in file order, and the first pattern that matches the whole reported id gives
// the panel id. Blank lines, lines starting with '#' or ';' after spaces, and CRLF endings are all
// accepted. In "*    = =odd" the id is everything after the first '=' with spaces trimmed, so it
// may itself begin with '='.
TEST(LinkRules, FirstMatchingPatternGivesTheIdAndNoMatchKeepsIt) {
  IdRules rules;
  std::string error;
  ASSERT_TRUE(
      rules.parse("# models to panels\n"
                  "B738* = B737\r\n"
                  "\n"
                  "  ; also a comment\n"
                  "B73? = B737 classic\n"
                  "C1?2 = C172\n"
                  "*    = =odd\n",
                  error))
      << error;
  struct Case {
    const char* reported;
    const char* sent;
  };
  // "B738" also matches "B73?", but the earlier "B738*" rule wins, so it gives "B737" and not
  // "B737 classic". "c172" misses "C1?2" because matching is case-sensitive, so it falls through
  // to the catch-all "*".
  const Case cases[] = {
      {"B738", "B737"}, {"B738MAX", "B737"}, {"B733", "B737 classic"}, {"B7333", "=odd"},
      {"C172", "C172"}, {"C152", "C172"},    {"c172", "=odd"},  // case matters
  };
  for (const auto& c : cases) EXPECT_EQ(rules.map(c.reported), c.sent) << c.reported;

  // With no rules at all, map returns the reported id unchanged.
  IdRules none;
  ASSERT_TRUE(none.parse("", error));
  EXPECT_EQ(none.map("A320"), "A320");
}

// '*' matches any run of characters, including an empty one, and '?' matches exactly one. The
// pattern must cover the whole text, so "B738" fails against "B738 " because of its trailing
// space.
TEST(LinkRules, WildcardsMatchWholeTextsWithoutBlowingUp) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  const Case cases[] = {
      {"*", "", true},      {"?", "", false},           {"A*", "A", true},
      {"*A", "BA", true},   {"*A", "AB", false},        {"A?C", "ABC", true},
      {"A?C", "AC", false}, {"A*B*C", "AxxBxxC", true}, {"A*B*C", "AxxCxxB", false},
      {"**", "x", true},    {"B738", "B738 ", false},
  };
  // The last case must return false quickly: 5000 'a's followed by no 'b'.
  for (const auto& c : cases)
    EXPECT_EQ(wildcardMatch(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
  // A pattern that would take exponential time with naive back-tracking.
  EXPECT_FALSE(wildcardMatch("*a*a*a*a*a*a*a*a*a*a*a*a*b", std::string(5000, 'a')));
}

// Each case first parses a one-rule file and then a bad one. A rule count still at 1 shows a
// refused parse leaves the earlier rules in place. The error names the line or the reason.
TEST(LinkRules, ABadRulesFileIsRefusedWithItsLine) {
  struct Case {
    std::string text;
    const char* mentions;
  };
  const Case cases[] = {
      {"B738 = B737\nno equals sign\n", "line 2"},
      {" = B737\n", "pattern is empty"},
      {"B738 =\n", "line 1"},
      {"B738 = B7|37\n", "line 1"},
      {"B738 = PNL:Kill\n", "line 1"},
      {std::string(kMaxRulesFileBytes + 1, '#'), "larger"},
  };
  // An id containing '|' or command text such as "PNL:Kill" is refused. Sent commands are joined
  // by '|', as in "PNL:C172|PNL:Start" below.
  for (const auto& c : cases) {
    IdRules rules;
    std::string error;
    ASSERT_TRUE(rules.parse("A = B\n", error));
    EXPECT_FALSE(rules.parse(c.text, error));
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    EXPECT_EQ(rules.rules().size(), 1u) << "a refused file keeps nothing of itself";
  }
}

// Cleaning trims surrounding whitespace, then drops every '|', ':', '"', control byte and
// non-ASCII byte.
TEST(LinkIds, CleaningKeepsWhatACommandCanCarry) {
  EXPECT_EQ(cleanAircraftId("  B738\t\r"), "B738");
  EXPECT_EQ(cleanAircraftId("PNL|Kill:\"x\""), "PNLKillx");
  // The two bytes of the UTF-8 'é' are both dropped, as is \x01, which leaves "B738".
  EXPECT_EQ(cleanAircraftId("B7\x01"
                            "3\xC3\xA9"
                            "8"),
            "B738");
  // Overlong ids are cut to kMaxIdLength.
  EXPECT_EQ(cleanAircraftId(std::string(500, 'A')).size(), kMaxIdLength);
  // A text made only of dropped characters becomes empty.
  EXPECT_EQ(cleanAircraftId(" | "), "");
}

// The tracker over a timeline: (time, heard?, reported id) -> command sent.
struct Step {
  // A time on the tracker's own clock. The options below are measured on the same clock.
  std::int64_t at;
  bool heard;
  // An empty string means an id was reported but is not yet known. This differs from nullptr,
  // where no report is made at all.
  const char* id;  // nullptr: nothing reported
  const char* expect;
};

// Each step feeds heard, then reported, then poll, all at the same time. poll returns "" when it
// has no command.
void play(AircraftTracker& t, const std::vector<Step>& steps) {
  for (const auto& s : steps) {
    if (s.heard) t.heard(s.at);
    if (s.id) t.reported(s.id, s.at);
    EXPECT_EQ(t.poll(s.at), s.expect) << "at " << s.at;
  }
}

// Options are {send Stop/Start, gone-after 5000, settle 400}. An id is sent only once it has
// stayed the same for 400. C172 is first seen whole at 200, so it goes out at 600, and 500 is
// still too early. B738 appears at 900 and goes out at 1300. An id equal to the last one sent is
// never sent again.
TEST(LinkTracker, SendsTheIdOnceSettledAndOnEveryChange) {
  AircraftTracker t(TrackerOptions{false, 5000, 400});
  play(t, {
              {0, true, "", ""},      // seen, id not known yet
              {100, true, "C1", ""},  // arriving in pieces
              {200, true, "C172", ""},
              {500, true, "C172", ""},  // not yet settled
              {600, true, "C172", "PNL:C172"},
              {700, true, "C172", ""},  // the same id again: nothing
              {900, true, "B738", ""},
              {1300, true, "B738", "PNL:B738"},
              {1400, true, "", ""},      // unknown for a moment: nothing is sent
              {1900, true, "B738", ""},  // back to the sent id: nothing
              {2400, true, "B738", ""},
          });
}

// Gone-after is 3000 and the last hearing is at 400. So 3399 stays quiet and 3400 gives Stop,
// which is sent only once. On return the settled id is sent again even though it is unchanged,
// followed by Start.
TEST(LinkTracker, GoneAndBackWithAndWithoutStop) {
  AircraftTracker stop(TrackerOptions{true, 3000, 400});
  play(stop, {
                 {0, true, "C172", ""},
                 {400, true, "C172", "PNL:C172"},
                 {3399, false, nullptr, ""},
                 {3400, false, nullptr, "PNL:Stop"},
                 {9000, false, nullptr, ""},  // said once
                 {10000, true, "C172", ""},
                 {10400, true, "C172", "PNL:C172|PNL:Start"},
                 {10500, true, "C172", ""},
             });
  // present() is true again after the return.
  EXPECT_TRUE(stop.present());

  // Without Stop/Start, going away is silent. The id is still sent again once it settles after the
  // return.
  AircraftTracker keep(TrackerOptions{false, 3000, 400});
  play(keep, {
                 {0, true, "C172", ""},
                 {400, true, "C172", "PNL:C172"},
                 {3400, false, nullptr, ""},  // gone, quietly
                 {5000, true, "C172", ""},
                 {5400, true, "C172", "PNL:C172"},  // seen again: said again
             });

  // Gone before any id was known: Stop, and the first id brings the panel back.
  AircraftTracker early(TrackerOptions{true, 1000, 400});
  // Stop comes 1000 after the last hearing, even though no id was ever sent. A320 is reported at
  // 2000 and settles at 2400 without a fresh report, so settling counts from the report time.
  play(early, {
                  {0, true, nullptr, ""},
                  {1000, false, nullptr, "PNL:Stop"},
                  {2000, true, "A320", ""},
                  {2400, true, nullptr, "PNL:A320|PNL:Start"},
              });
}

// The layout is "RREF\0", then the frequency and the index each as a little-endian 32-bit value,
// then the dataref name NUL-padded to 400 bytes. That gives 5 + 4 + 4 + 400 = 413 bytes. For
// example, 20 becomes 14 00 00 00, and a 28-byte name is followed by 372 zero bytes.
TEST(XPlanePackets, ASubscriptionRequestIsLaidOutByteForByte) {
  const std::string r = xplane::subscribeRequest(20, 7, "sim/flightmodel/position/phi");
  ASSERT_EQ(r.size(), 413u);
  EXPECT_EQ(r.substr(0, 5), std::string("RREF\0", 5));
  EXPECT_EQ(r.substr(5, 4), std::string("\x14\0\0\0", 4));
  EXPECT_EQ(r.substr(9, 4), std::string("\x07\0\0\0", 4));
  EXPECT_EQ(r.substr(13, 28), "sim/flightmodel/position/phi");
  EXPECT_EQ(r.substr(41), std::string(372, '\0'));
  // 1000 is 0x03E8, so its bytes are E8 03 00 00.
  EXPECT_EQ(xplane::subscribeRequest(0, 1000, "x").substr(5, 8),
            std::string("\0\0\0\0\xE8\x03\0\0", 8));
  // A 399-byte name still fits with a terminating NUL. A 400-byte name, or an empty one, yields an
  // empty request.
  EXPECT_EQ(xplane::subscribeRequest(1, 1, std::string(399, 'a')).size(), 413u);
  EXPECT_EQ(xplane::subscribeRequest(1, 1, std::string(400, 'a')), "");
  EXPECT_EQ(xplane::subscribeRequest(1, 1, ""), "");
}

// The header is "BECN\0" and then the bytes 1 and 2, which parse as Major and Minor. Three
// little-endian 32-bit values follow, the second being the version. Then comes the port as two
// bytes, low byte first, and finally the caller's tail, which holds the computer name.
std::string beaconBytes(int port, const std::string& tail) {
  std::string b("BECN\0\x01\x02", 7);
  b += xplane::littleEndian32(1);
  b += xplane::littleEndian32(120001);
  b += xplane::littleEndian32(1);
  b += static_cast<char>(port & 0xFF);
  b += static_cast<char>(port >> 8);
  return b + tail;
}

TEST(XPlanePackets, BeaconsAreTakenOnlyWhole) {
  const auto good = xplane::parseBeacon(beaconBytes(49000, std::string("cockpit-pc\0", 11)));
  ASSERT_TRUE(good);
  EXPECT_EQ(good->Port, 49000);
  EXPECT_EQ(good->Version, 120001);
  EXPECT_EQ(good->Major, 1);
  EXPECT_EQ(good->Minor, 2);
  EXPECT_EQ(good->ComputerName, "cockpit-pc");
  // A name without its NUL, or with odd bytes, is kept bounded and printable.
  const auto open = xplane::parseBeacon(beaconBytes(49001, std::string(5000, '\x01')));
  ASSERT_TRUE(open);
  EXPECT_EQ(open->ComputerName, std::string(256, '?'));
  const std::string full = beaconBytes(49000, "");
  // Refused inputs are: one byte short of the full port, a bare tag, nothing at all, a wrong tag,
  // and port 0.
  for (const std::string& bad :
       {full.substr(0, full.size() - 1), std::string("BECN"), std::string(),
        std::string("BECX") + full.substr(4), beaconBytes(0, "x")})
    EXPECT_FALSE(xplane::parseBeacon(bad)) << bad.size();
}

// After the 5-byte header, a reply holds 8-byte pairs: a little-endian 32-bit index and the raw
// bits of a float.
TEST(XPlanePackets, ValuesComeInWholePairsOfAnRrefReply) {
  std::string reply("RREF,", 5);
  float v = 95.5f;
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  reply += xplane::littleEndian32(3) + xplane::littleEndian32(bits);
  std::vector<xplane::IndexedValue> out;
  // The three trailing bytes are too few for a pair, so they are ignored and the parse still
  // succeeds.
  ASSERT_TRUE(xplane::parseValues(reply + "\x01\x02\x03", out));  // a cut pair is left out
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].Index, 3);
  EXPECT_EQ(out[0].Value, 95.5f);
  // A header with no pairs parses as valid and yields nothing.
  EXPECT_TRUE(xplane::parseValues(std::string("RREF\0", 5), out));
  EXPECT_TRUE(out.empty());
  for (const std::string& bad : {std::string("RREF"), std::string("DATA*") + reply.substr(5),
                                 std::string("rref,") + reply.substr(5), std::string()}) {
    EXPECT_FALSE(xplane::parseValues(bad, out));
    EXPECT_TRUE(out.empty());
  }
}

// Each array element carries one character as a float. text() stays empty until every element
// before the first 0 has been set.
TEST(XPlanePackets, AByteArrayBecomesTextOnceItsCharactersAreIn) {
  xplane::ByteText t(8);
  EXPECT_FALSE(t.text());
  t.set(0, 'B');
  t.set(2, '3');
  EXPECT_FALSE(t.text()) << "element 1 is still missing";
  t.set(1, '7');
  t.set(3, '8');
  t.set(4, 0);
  EXPECT_EQ(t.text(), "B738") << "what follows the 0 does not matter";
  // Index 8 is outside an 8-element array, so set refuses it.
  EXPECT_FALSE(t.set(8, 'x'));
  t.set(4, 'X');
  t.set(5, 1e9f);  // nonsense becomes a character that is cleaned away later
  EXPECT_FALSE(t.text());
  t.set(6, 0);
  EXPECT_EQ(t.text(), "B738X?");
  t.clear();
  EXPECT_FALSE(t.text());
  // For "file", the id is the file name without its directories and without ".acf". For "icao",
  // the text is used as it is.
  EXPECT_EQ(xplane::idFromText("file", "Aircraft/Laminar Research/Cessna 172SP/Cessna_172SP.acf"),
            "Cessna_172SP");
  EXPECT_EQ(xplane::idFromText("icao", "C172"), "C172");
}

// An answer is "path = 'value' (type)", which may follow any number of "/> " prompts. The path
// must start with '/' and contain no spaces, and the type must be non-empty and closed. The
// description case shows the value runs up to the last "' (" on the line, so quotes and brackets
// inside it are kept.
TEST(FlightGearLines, OnlyAWholeAnswerNamesAPropertyAndAValue) {
  struct Case {
    const char* line;
    const char* path;  // nullptr: no answer
    const char* value;
    const char* type;
  };
  const Case cases[] = {
      {"/orientation/pitch-deg = '3.25' (double)", "/orientation/pitch-deg", "3.25", "double"},
      {"/> /sim/aircraft = 'c172p' (string)", "/sim/aircraft", "c172p", "string"},
      {"/> /> /a = '' (none)", "/a", "", "none"},
      {"/sim/description = 'It's a (test) = ' (x)' (string)", "/sim/description",
       "It's a (test) = ' (x)", "string"},
      {"Error:Tied properties cannot register listeners", nullptr, nullptr, nullptr},
      {"-ERR Node \"/x\" not found", nullptr, nullptr, nullptr},
      {"subscribe /orientation/roll-deg", nullptr, nullptr, nullptr},
      {"3.25", nullptr, nullptr, nullptr},
      {"/> ", nullptr, nullptr, nullptr},
      {"", nullptr, nullptr, nullptr},
      {"/a = '1' (", nullptr, nullptr, nullptr},
      {"/a = '1' ()", nullptr, nullptr, nullptr},
      {"a = '1' (double)", nullptr, nullptr, nullptr},
      {"/a b = '1' (double)", nullptr, nullptr, nullptr},
      {"/a = '1 (double)", nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const auto a = flightgear::parseAnswer(c.line);
    ASSERT_EQ(a.has_value(), c.path != nullptr) << c.line;
    if (!a) continue;
    EXPECT_EQ(a->Path, c.path);
    EXPECT_EQ(a->Value, c.value);
    EXPECT_EQ(a->Type, c.type);
  }
  // The whole text must be a number, with "true" reading as 1. A leading space, a trailing letter,
  // a lone sign or an incomplete exponent all give no value.
  EXPECT_EQ(flightgear::propertyNumber("true"), 1.0);
  EXPECT_EQ(flightgear::propertyNumber("+2.5"), 2.5);
  EXPECT_EQ(flightgear::propertyNumber("-0.125"), -0.125);
  for (const char* bad : {"", "1e", "abc", "2.5x", " 2", "Error", "+"})
    EXPECT_FALSE(flightgear::propertyNumber(bad)) << bad;
}

// Chunks are joined, and a line is given out only at its '\n', with a trailing '\r' removed. Empty
// lines are kept.
TEST(FlightGearLines, LinesAreCutAcrossChunksAndOverlongOnesDropped) {
  flightgear::LineReader r;
  std::vector<std::string> lines;
  r.take("/a=1\r\n/b", lines);
  r.take("=2\r", lines);
  r.take("\n\n", lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"/a=1", "/b=2", ""}));
  lines.clear();
  // A line longer than kMaxLine is thrown away up to its newline, even when that newline arrives
  // in a later chunk.
  r.take(std::string(flightgear::kMaxLine + 10, 'x'), lines);
  r.take("still the long one\nnext\n", lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"next"}));
}

// The feed is "name=value" pairs joined by ';' in table order, not in the order they were set.
// Unset and NaN values are left out.
TEST(LinkFeed, ValuesAreConvertedAndWrittenInTableOrder) {
  FlightValues v;
  EXPECT_EQ(v.feedText(), "");
  const auto& s = feedSources();
  auto at = [&](const char* name) {
    for (std::size_t i = 0; i < s.size(); ++i)
      if (std::strcmp(s[i].Name, name) == 0) return i;
    ADD_FAILURE() << name;
    return std::size_t{0};
  };
  v.setXPlane(at("hdg"), 271.256);
  v.setXPlane(at("ias"), 95.2);
  v.setXPlane(at("fuel"), 27.2);  // kg of avgas
  v.setXPlane(at("oilt"), 100);   // degrees C
  v.setXPlane(at("brake"), 0.7);
  v.setXPlane(at("roll"), -0.001);
  v.setXPlane(at("vac"), 1.02);  // a ratio
  v.setXPlane(at("alt"), std::nan(""));
  // X-Plane values are converted as they arrive: heading rounds to two decimals, -0.001 becomes 0,
  // 100 °C becomes 212 °F, the vacuum ratio 1.02 becomes 5.1, brake 0.7 becomes 1, and 27.2 kg of
  // fuel becomes 10.
  EXPECT_EQ(v.feedText(), "ias=95.2;hdg=271.26;roll=0;fuel=10;oilt=212;vac=5.1;brake=1");
  v.clear();
  // FlightGear values go into the feed without conversion.
  v.setFlightGear(at("oilt"), 180);
  v.setFlightGear(at("vsi"), -650);
  EXPECT_EQ(v.feedText(), "vsi=-650;oilt=180");
  // Every name the instruments read comes from both simulators.
  for (const auto& f : s) {
    EXPECT_EQ(std::string(f.XPlane).find("sim/"), 0u) << f.Name;
    EXPECT_EQ(f.FlightGear[0], '/') << f.Name;
  }
}

// An implausible value removes the name from the feed altogether. The earlier 10 is dropped too
// rather than kept. Negative airspeed and vertical speed still count as possible, but a baro of 0
// does not.
TEST(LinkFeed, AValueThatCannotBeRightForItsNameIsLeftOut) {
  const auto& s = feedSources();
  auto at = [&](const char* name) {
    for (std::size_t i = 0; i < s.size(); ++i)
      if (std::strcmp(s[i].Name, name) == 0) return i;
    ADD_FAILURE() << name;
    return std::size_t{0};
  };
  struct Case {
    const char* name;
    double raw;
    const char* feed;  // what the feed says of it afterwards
  };
  const Case cases[] = {
      {"hdg", 1e20, ""},           {"ias", 1e300, ""},
      {"alt", -1e9, ""},           {"pitch", 400, ""},
      {"roll", -181, ""},          {"baro", 0, ""},
      {"hdg", 359.5, "hdg=359.5"}, {"ias", -3, "ias=-3"},
      {"vsi", -2500, "vsi=-2500"}, {"baro", 29.92, "baro=29.92"},
      {"rpm", 2450, "rpm=2450"},
  };
  for (const auto& c : cases) {
    FlightValues v;
    v.setFlightGear(at(c.name), 10);  // an earlier value that is not kept over a wrong one
    v.setFlightGear(at(c.name), c.raw);
    const std::string text = v.feedText();
    EXPECT_EQ(text, c.feed) << c.name << " " << c.raw;
    // Because implausible values are refused, no single entry grows long.
    EXPECT_LT(text.size(), 20u);
  }
}

// FeedPacer(50, 1000) sends news at once while it has saved-up periods, then at most one per 50,
// and repeats after 1000 without news. For example, at 0 and 10 it sends back to back, 20 waits,
// and 50 sends. After the send at 50, 1050 sends again.
TEST(LinkFeed, NewValuesGoOutAtOnceAtMostOncePerPeriodAndAtLeastOncePerSecond) {
  FeedPacer p(50, 1000);
  struct Tick {
    std::int64_t at;
    bool fresh;
    bool sent;
  };
  const Tick steps[] = {
      {0, true, true},       // the first at once
      {10, true, true},      // a second piece of the same frame: back to back
      {20, true, false},     // a third: coalesced with the next
      {49, false, false},    //
      {50, false, true},     // the rate is met: 3 in 50 ms, as 2 were saved up
      {60, false, false},    // nothing new
      {1049, false, false},  //
      {1050, false, true},   // a second without news: sent again
      {1300, true, true},    // news after a quiet time: at once
      {1310, true, true},    //
      {1320, true, false},   //
      {1350, false, true},
  };
  for (const auto& s : steps) {
    if (s.fresh) p.fresh();
    EXPECT_EQ(p.take(s.at), s.sent) << "at " << s.at;
  }
  // Steady news every 10 ms: at most 20 a second.
  int sent = 0;
  for (std::int64_t t = 2000; t < 4000; t += 10) {
    p.fresh();
    sent += p.take(t) ? 1 : 0;
  }
  // Steady news every 10 over 2000 settles to about one send per 50, which is about 40.
  EXPECT_GE(sent, 39);
  EXPECT_LE(sent, 42);
  p.take(4350);
  // With no news, the next send is due one heartbeat later: 4350 + 1000.
  EXPECT_EQ(p.nextAt(), 5350);
  p.fresh();
  EXPECT_EQ(p.nextAt(), 4350) << "two periods saved up: at once";
}

}  // namespace
}  // namespace vantrel::link
