// Following a simulator: the link's command line from the stored choice (a hostile settings
// file included), the restart delays and the status line.
#include <gtest/gtest.h>

#include "net/FollowSimulator.h"
#include "support/TempDir.h"

namespace vantrel::test {
namespace {

const std::vector<std::string> kTail = {"--group=224.11.5.62", "--listen-port=48000",
                                        "--feed-port=45000", "--stop-when-gone", "--verbose"};

std::vector<std::string> with(std::vector<std::string> head) {
  head.insert(head.end(), kTail.begin(), kTail.end());
  return head;
}

TEST(FollowSimulator, TheLinksCommandLineCarriesEveryValueAsOneArgument) {
  TempDir dir;
  const std::string rules = dir.write("my rules.txt", "c172* = C172\n");
  struct Case {
    SimulatorChoice choice;
    std::vector<std::string> args;  // empty: refused
    std::string problem;
  };
  const Case cases[] = {
      {{"xplane", "", "", ""}, with({"xplane"}), ""},
      {{"flightgear", "192.168.1.20", "5401", rules},
       with({"flightgear", "--host=192.168.1.20", "--port=5401", "--rules=" + rules}),
       ""},
      {{"flightgear", "sim-pc.local", "", ""}, with({"flightgear", "--host=sim-pc.local"}), ""},
      // A value from the file never becomes an option of its own or a second argument.
      {{"flightgear", "--verbose", "", ""}, {}, "'--verbose' is not a host name"},
      {{"flightgear", "a b", "", ""}, {}, "'a b' is not a host name"},
      {{"xplane", "", "0", ""}, {}, "'0' is not a port number"},
      {{"xplane", "", "65536", ""}, {}, "'65536' is not a port number"},
      {{"xplane", "", " 49000", ""}, {}, "' 49000' is not a port number"},
      {{"xplane", "", "", dir.file("missing.rules")}, {}, "is not there"},
      {{"xplane", "", "", dir.str()}, {}, "is not there"},
      {{"none", "", "", ""}, {}, "no simulator is chosen"},
      {{"XPlane", "", "", ""}, {}, "no simulator is chosen"},
  };
  for (const auto& c : cases) {
    const LinkCommand command = linkCommand(c.choice, "224.11.5.62", "48000", "45000");
    EXPECT_EQ(command.Arguments, c.args) << c.choice.Simulator << " " << c.choice.Host;
    if (c.problem.empty())
      EXPECT_EQ(command.Problem, "");
    else
      EXPECT_NE(command.Problem.find(c.problem), std::string::npos) << command.Problem;
  }
}

TEST(FollowSimulator, ALinkThatKeepsEndingIsStartedAgainLessOften) {
  const int expected[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(restartDelayMs(i + 1), expected[i]) << i;
  EXPECT_EQ(restartDelayMs(1000), 30000);
}

TEST(FollowSimulator, TheStatusLineSaysWhatTheLinkSees) {
  EXPECT_EQ(LinkStatus("none").text(), "");
  LinkStatus s("flightgear");
  EXPECT_EQ(s.text(), "FlightGear: starting the link");
  s.started();
  s.line("10:00:00.000 no property server at 127.0.0.1:5401: connection refused");
  EXPECT_EQ(s.text(), "FlightGear: not seen");
  s.line("10:00:01.000 sent PNL:C172|PNL:Start to 224.11.5.62:48000");
  s.feedRate(20);
  EXPECT_EQ(s.text(), "FlightGear: C172, 20/s");
  EXPECT_EQ(s.aircraft(), "C172");
  s.line("10:00:09.000 sent PNL:Stop to 224.11.5.62:48000");
  s.feedRate(0);
  EXPECT_EQ(s.text(), "FlightGear: not seen") << "the simulator went away";
  s.line("vantrel-link: cannot read the rules file /x.rules");
  s.ended(1, 2000);
  EXPECT_EQ(s.text(), "FlightGear: cannot read the rules file /x.rules, again in 2 s");
  s.started();
  s.ended(9, 1000);
  EXPECT_EQ(s.text(), "FlightGear: link ended (9), again in 1 s");
  s.problem("'a b' is not a host name or IPv4 address");
  EXPECT_EQ(s.text(), "FlightGear: 'a b' is not a host name or IPv4 address");
  LinkStatus x("xplane");
  x.started();
  x.feedRate(18);
  EXPECT_EQ(x.text(), "X-Plane: seen, 18/s") << "values before any id";
}

}  // namespace
}  // namespace vantrel::test
