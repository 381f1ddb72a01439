// The instrument kit without a window: the command line, the placement file and the feed.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vantrel/Instrument.h>

#include "support/TempDir.h"

namespace vantrel::instrument {
namespace {

using test::TempDir;

std::vector<std::string> goodLine() {
  return {"C:\\Vantrel\\Instruments_Brantic\\P@Airspeed.exe",
          "49101",
          "C172 Skyhawk",
          "192.168.1.20",
          "49002",
          "1,5",
          "true",
          "1",
          "false",
          "2",
          "224.11.5.62"};
}

TEST(KitCommandLine, ReadsEveryTokenOfTheManagersLine) {
  const ParsedCommandLine r = parseCommandLine(goodLine());
  ASSERT_TRUE(r.Ok) << r.Error;
  const CommandLine& a = r.Value;
  EXPECT_EQ(fileStem(a.Program), "Airspeed");
  EXPECT_EQ(a.Port, 49101);
  EXPECT_EQ(a.PanelName, "C172 Skyhawk");
  EXPECT_EQ(a.LocalAddress, "192.168.1.20");
  EXPECT_EQ(a.FlightSimPort, 49002);
  EXPECT_DOUBLE_EQ(a.Size, 1.5);
  EXPECT_TRUE(a.Bezels);
  EXPECT_EQ(a.Monitor, 1);
  EXPECT_FALSE(a.Night);
  EXPECT_EQ(a.InstanceNumber, 2);
  EXPECT_EQ(a.MulticastGroup, "224.11.5.62");

  // The background program's line: port 0, the group in place of the local address, size 0.
  const ParsedCommandLine b =
      parseCommandLine({"/opt/vantrel/Scrimlay.exe", "0", "B737", "224.11.5.62", "49002", "0",
                        "false", "0", "true", "1", "224.11.5.62"});
  ASSERT_TRUE(b.Ok) << b.Error;
  EXPECT_DOUBLE_EQ(b.Value.Size, 1.0);
  EXPECT_TRUE(b.Value.Night);
  // A description file without a default port leaves token 2 empty; so can the settings
  // leave the address and the group.
  std::vector<std::string> empty = goodLine();
  empty[1] = empty[3] = empty[4] = empty[10] = "";
  EXPECT_TRUE(parseCommandLine(empty).Ok) << parseCommandLine(empty).Error;
}

TEST(KitCommandLine, NamesTheFirstWrongTokenWhateverItIs) {
  struct Case {
    std::size_t token;  // 1-based
    std::string value;
    const char* error;  // the start of the message
  };
  const Case cases[] = {
      {1, "", "token 1 (program)"},
      {1, "/opt/x/P@", "token 1 (program)"},
      {2, "49101x", "token 2 (own port)"},
      {2, "65536", "token 2 (own port)"},
      {2, "-1", "token 2 (own port)"},
      {3, "", "token 3 (panel name)"},
      {3, "..", "token 3 (panel name)"},
      {3, "../../etc", "token 3 (panel name)"},
      {3, "a\\b", "token 3 (panel name)"},
      {3, std::string("a\nb"), "token 3 (panel name)"},
      {4, "192.168.1", "token 4 (local address)"},
      {4, "192.168.1.256", "token 4 (local address)"},
      {4, "Auto", "token 4 (local address)"},
      {5, "0", "token 5 (flight-simulator port)"},
      {5, "49 002", "token 5 (flight-simulator port)"},
      {6, "", "token 6 (size)"},
      {6, "-1", "token 6 (size)"},
      {6, "nan", "token 6 (size)"},
      {6, "1e300", "token 6 (size)"},
      {6, "1.5x", "token 6 (size)"},
      {7, "True", "token 7 (bezels)"},
      {7, "1", "token 7 (bezels)"},
      {8, "", "token 8 (monitor)"},
      {8, "one", "token 8 (monitor)"},
      {8, "99999999999", "token 8 (monitor)"},
      {9, "yes", "token 9 (night lighting)"},
      {10, "0", "token 10 (instance number)"},
      {10, "1/..", "token 10 (instance number)"},
      {10, "2.0", "token 10 (instance number)"},
      {11, "192.168.1.20", "token 11 (multicast group)"},
      {11, "240.0.0.1", "token 11 (multicast group)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> line = goodLine();
    line[c.token - 1] = c.value;
    const ParsedCommandLine r = parseCommandLine(line);
    EXPECT_FALSE(r.Ok) << "token " << c.token << " = " << c.value;
    EXPECT_EQ(r.Error.rfind(c.error, 0), 0u) << r.Error;
    EXPECT_EQ(r.Error.find('\n'), std::string::npos) << r.Error;
  }
  for (std::size_t n : {0u, 1u, 10u, 12u}) {
    std::vector<std::string> line = goodLine();
    line.resize(n, "x");
    const ParsedCommandLine r = parseCommandLine(line);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, "expected 11 tokens (the program and ten values), got " + std::to_string(n));
  }
}

TEST(KitPlacement, ReadsTheFiveKeysAndKeepsEveryOtherLineOnWrite) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string before;
    Placement expected;  // as read
    std::string after;   // after writing it back with X = 7
  };
  const Case cases[] = {
      {"author keys and comments around them",
       "; mine\r\n[Position]\r\nMonitor=1\r\nX=-40\r\nOwn=kept\r\nY=30\r\nIsLocked=True\r\n\r\n"
       "[Size]\r\nScaleSize=1,25\r\n[Author]\r\nNeedle=red\r\n",
       {1, -40, 30, true, 1.25, true, true},
       "; mine\r\n[Position]\r\nMonitor=1\r\nX=7\r\nOwn=kept\r\nY=30\r\nIsLocked=True\r\n\r\n"
       "[Size]\r\nScaleSize=1.25\r\n[Author]\r\nNeedle=red\r\n"},
      {"keys in any case, line ends of the file kept, missing keys added to their section",
       "[position]\nx = 5\n[Other]\nk=v",
       {0, 5, 0, false, 1, false, true},
       "[position]\nX=7\nMonitor=0\nY=0\nIsLocked=False\n[Other]\nk=v\n[Size]\nScaleSize=1\n"},
      {"values out of range or not numbers read as defaults",
       "[Position]\r\nMonitor=-1\r\nX=1e9\r\nY=abc\r\nIsLocked=maybe\r\n[Size]\r\nScaleSize=0\r\n",
       {0, 0, 0, false, 1, false, true},
       "[Position]\r\nMonitor=0\r\nX=7\r\nY=0\r\nIsLocked=False\r\n[Size]\r\nScaleSize=1\r\n"},
      {"a scale outside 0.25 to 5 is held to it",
       "[Size]\r\nScaleSize=40\r\n",
       {0, 0, 0, false, 5, true, true},
       "[Size]\r\nScaleSize=5\r\n[Position]\r\nMonitor=0\r\nX=7\r\nY=0\r\nIsLocked=False\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write("Panel_P/Gauge1.ini", c.before);
    Placement p = readPlacement(path);
    EXPECT_EQ(p.Monitor, c.expected.Monitor);
    EXPECT_EQ(p.X, c.expected.X);
    EXPECT_EQ(p.Y, c.expected.Y);
    EXPECT_EQ(p.IsLocked, c.expected.IsLocked);
    EXPECT_DOUBLE_EQ(p.ScaleSize, c.expected.ScaleSize);
    EXPECT_EQ(p.HasScaleSize, c.expected.HasScaleSize);
    EXPECT_TRUE(p.Exists);
    p.X = 7;
    ASSERT_TRUE(writePlacement(path, p));
    EXPECT_EQ(dir.read("Panel_P/Gauge1.ini"), c.after);
  }
  EXPECT_EQ(dir.names(), std::vector<std::string>{"Panel_P"});
}

TEST(KitPlacement, NeitherMakesAFolderNorTouchesAFileItCannotRead) {
  TempDir dir;
  Placement p;
  EXPECT_FALSE(writePlacement(dir.file("Panel_Gone/Gauge1.ini"), p));
  EXPECT_FALSE(dir.exists("Panel_Gone"));
  EXPECT_FALSE(readPlacement(dir.file("Panel_Gone/Gauge1.ini")).Exists);
  // A file too large to be a placement file reads as defaults and is left alone.
  const std::string huge = "[Position]\r\nX=5\r\n" + std::string(2 << 20, ';');
  const std::string path = dir.write("Panel_P/Gauge1.ini", huge);
  EXPECT_EQ(readPlacement(path).X, 0);
  EXPECT_FALSE(writePlacement(path, p));
  EXPECT_EQ(dir.read("Panel_P/Gauge1.ini").size(), huge.size());
}

TEST(KitPlacement, PathFollowsThePanelAndTheInstanceNumber) {
  CommandLine a;
  a.Program = "/opt/vantrel/Instruments_Ordane/E@Torque.exe";
  a.PanelName = "My Panel";
  a.InstanceNumber = 2;
  const std::string path = placementPath(a);
  ASSERT_FALSE(path.empty());
#ifdef _WIN32
  const std::string end = "Panel_My Panel\\Torque2.ini";
#else
  const std::string end = "Panel_My Panel/Torque2.ini";
#endif
  ASSERT_GT(path.size(), end.size());
  EXPECT_EQ(path.substr(path.size() - end.size()), end);
}

TEST(KitFeed, TakesKnownNamesWithinTheirRangeAndNothingElse) {
  struct Case {
    std::string datagram;
    std::vector<std::pair<Feed, double>> expected;
  };
  const Case cases[] = {
      {"ias=95.2;alt=3500;hdg=270", {{Feed::Ias, 95.2}, {Feed::Alt, 3500}, {Feed::Hdg, 270}}},
      {" IAS = 80 ; Roll=-12.5;", {{Feed::Ias, 80}, {Feed::Roll, -12.5}}},
      {"ias=fast;alt=;=3;hdg;;;", {}},
      // Absurd values: huge, infinite, not a number, negative where nothing is negative.
      {"hdg=1e20;ias=inf;rpm=nan;alt=1e9;fuel=-3;vsi=-1e308;pitch=2", {{Feed::Pitch, 2}}},
      {"hdg=100000000000000000000", {}},
      // Headings are taken round the circle; a comma is a decimal separator too.
      {"hdg=-90;baro=29,92", {{Feed::Hdg, 270}, {Feed::Baro, 29.92}}},
      {"hdg=720", {{Feed::Hdg, 0}}},
      // Names the table does not hold, however many, are ignored.
      {"speed=1;IAS2=5;i as=3;ias=7", {{Feed::Ias, 7}}},
      {"ias=" + std::string(100, '1'), {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    FeedValues v;
    EXPECT_EQ(takeDatagram(c.datagram, v), static_cast<int>(c.expected.size())) << c.datagram;
    FeedValues want;
    for (const auto& [f, x] : c.expected) want.set(f, x);
    for (std::size_t i = 0; i < kFeedCount; ++i) {
      const Feed f = static_cast<Feed>(i);
      EXPECT_EQ(v.has(f), want.has(f)) << c.datagram << " " << feedNames()[i].Text;
      if (want.has(f)) {
        EXPECT_NEAR(v.get(f, 0), want.get(f, 0), 1e-9) << c.datagram;
      }
    }
  }
}

TEST(KitFeed, AFloodOfNamesAndHugeDatagramsCostBoundedWork) {
  // 10 000 distinct names, a thousand to a datagram: nothing is kept of them, and the one
  // known name among them is still read.
  FeedValues v;
  int taken = 0;
  for (int d = 0; d < 10; ++d) {
    std::string flood;
    for (int i = 0; i < 1000; ++i)
      flood += "x" + std::to_string(d * 1000 + i) + "=" + std::to_string(i) + ";";
    if (d == 9) flood += "ias=120";
    taken += takeDatagram(flood, v);
  }
  EXPECT_EQ(taken, 1);
  EXPECT_DOUBLE_EQ(v.get(Feed::Ias, 0), 120);
  // A megabyte without a separator, and one of separators only.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(takeDatagram(std::string(1 << 20, 'x'), v), 0);
  EXPECT_EQ(takeDatagram(std::string(1 << 20, ';'), v), 0);
  EXPECT_EQ(takeDatagram(std::string(1 << 20, '='), v), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(KitFeed, NeedlesApproachInConstantStepsWhateverTheValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Headings go the short way round north.
  EXPECT_NEAR(approach(350, 10, true), 355, 1e-9);
  EXPECT_NEAR(approach(10, 350, true), 5, 1e-9);
  EXPECT_NEAR(approach(100, 200, false), 125, 1e-9);
  // Values no feed passes still end at once: no loop counts on them.
  EXPECT_TRUE(std::isfinite(approach(0, 1e20, true)));
  EXPECT_TRUE(std::isfinite(approach(1e300, -1e300, true)));
  EXPECT_EQ(approach(5, inf, true), 5);
  EXPECT_EQ(approach(5, nan, false), 5);
  EXPECT_EQ(approach(nan, 7, true), 7);
}

TEST(KitFeed, AChangeIsVisibleOnlyFromTheNamesOwnStep) {
  FeedValues a, b;
  a.set(Feed::Hdg, 359.98);
  b.set(Feed::Hdg, 0.01);
  EXPECT_FALSE(visiblyDifferent(a, b));  // across north, a few hundredths
  b.set(Feed::Hdg, 0.2);
  EXPECT_TRUE(visiblyDifferent(a, b));
  a.set(Feed::Alt, 3500);
  b.set(Feed::Alt, 3500.5);
  b.set(Feed::Hdg, 359.98);
  EXPECT_TRUE(visiblyDifferent(a, b) == false);
  b.set(Feed::Alt, 3501);
  EXPECT_TRUE(visiblyDifferent(a, b));
}

}  // namespace
}  // namespace vantrel::instrument
