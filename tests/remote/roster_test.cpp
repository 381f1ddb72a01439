// Announcements of the cockpit roster read as hostile input, the roster's table, and how a
// command for one computer is told apart from one for all.
#include <gtest/gtest.h>

#include "net/Datagram.h"
#include "remote/Roster.h"

namespace vantrel::test {
namespace {

PcState pc(const std::string& name, const std::string& panel = "B737") {
  PcState s;
  s.Computer = name;
  s.Version = "1.0";
  s.Panel = panel;
  s.Running = true;
  s.InstrumentsRunning = 2;
  s.InstrumentsExpected = 3;
  s.Panels = {"A320", "B737", "C172 Skyhawk"};
  s.Page = "http://10.0.0.2:48080";
  return s;
}

const std::string kMagic = "VANTREL-ROSTER 1\n";

TEST(Announcement, RoundTripsAndStaysSmallWithManyPanels) {
  const PcState s = pc("COCKPIT-2");
  EXPECT_EQ(decodeAnnouncement(encodeAnnouncement(s)), s);

  PcState many = s;
  many.Panels.clear();
  for (int i = 0; i < 200; ++i) many.Panels.push_back("Panel number " + std::to_string(i));
  const std::string bytes = encodeAnnouncement(many);
  EXPECT_LE(bytes.size(), kMaxAnnouncement);
  const auto back = decodeAnnouncement(bytes);
  ASSERT_TRUE(back);
  ASSERT_FALSE(back->Panels.empty());
  // Cut at the end of the list, never inside a name.
  for (std::size_t i = 0; i < back->Panels.size(); ++i) EXPECT_EQ(back->Panels[i], many.Panels[i]);
}

TEST(Announcement, RefusesWhatIsNotOne) {
  const std::string ok = R"({"computer":"PC1","running":false,"instruments":[0,0]})";
  ASSERT_TRUE(decodeAnnouncement(kMagic + ok));
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"no magic", ok},
      {"other magic", "VANTREL-ROSTER 2\n" + ok},
      {"not JSON", kMagic + "{computer"},
      {"an array", kMagic + "[1,2]"},
      {"no computer", kMagic + R"({"panel":"A"})"},
      {"a name with a blank", kMagic + R"({"computer":"PC 1"})"},
      {"a name with a colon", kMagic + R"({"computer":"PC:1"})"},
      {"a name too long", kMagic + R"({"computer":")" + std::string(64, 'A') + "\"}"},
      {"a number for a name", kMagic + R"({"computer":12})"},
      {"running as text", kMagic + R"({"computer":"PC1","running":"yes"})"},
      {"negative count", kMagic + R"({"computer":"PC1","instruments":[-1,2]})"},
      {"huge count", kMagic + R"({"computer":"PC1","instruments":[1,99999999999]})"},
      {"three counts", kMagic + R"({"computer":"PC1","instruments":[1,2,3]})"},
      {"a control character", kMagic + R"({"computer":"PC1","panel":"A\u0007B"})"},
      {"a panel list of numbers", kMagic + R"({"computer":"PC1","panels":[1]})"},
      {"a long panel",
       kMagic + R"({"computer":"PC1","panels":[")" + std::string(200, 'x') + "\"]}"},
      {"too long", kMagic + R"({"computer":"PC1","panel":")" + std::string(1500, 'x') + "\"}"},
      {"deep nesting", kMagic + std::string(1000, '[') + std::string(1000, ']')},
  };
  for (const auto& [what, bytes] : cases) EXPECT_FALSE(decodeAnnouncement(bytes)) << what;
}

TEST(Roster, KeepsPeersWhileHeardAndWithinBounds) {
  Roster roster("Cockpit-1");
  EXPECT_FALSE(roster.heard(pc("COCKPIT-1"), 0)) << "its own announcement, in any case";
  EXPECT_TRUE(roster.heard(pc("COCKPIT-2"), 0));
  EXPECT_FALSE(roster.heard(pc("COCKPIT-2"), 2000)) << "nothing new";
  EXPECT_FALSE(roster.heard(pc("COCKPIT-2", "A320"), 2050)) << "closer than the rate allows";
  EXPECT_TRUE(roster.heard(pc("cockpit-2", "A320"), 2200)) << "the same PC in other case";
  ASSERT_EQ(roster.peers().size(), 1u);
  EXPECT_EQ(roster.peers()[0].Panel, "A320");

  EXPECT_FALSE(roster.expire(12200));
  EXPECT_TRUE(roster.expire(12201)) << "dropped once not heard for ten seconds";
  EXPECT_TRUE(roster.peers().empty());

  for (std::size_t i = 0; i < Roster::kMaxPeers + 10; ++i)
    roster.heard(pc("PC" + std::to_string(i)), 20000);
  EXPECT_EQ(roster.peers().size(), Roster::kMaxPeers);
  EXPECT_NE(roster.find("PC0"), nullptr);
  EXPECT_EQ(roster.find("PC40"), nullptr) << "a newcomer beyond the bound waits";
}

TEST(AddressedCommand, OnlyItsComputerTakesIt) {
  // What the listener keeps of each datagram, as the computer named COCKPIT-2.
  const std::vector<std::pair<std::string, std::vector<CommandItem>>> cases = {
      {"PNL:B737", {{"PNL", "B737"}}},
      {"PNL@COCKPIT-2:Stop", {{"PNL", "Stop"}}},
      {"PNL@cockpit-2:Stop", {{"PNL", "Stop"}}},
      {"PNL@COCKPIT-3:Stop", {}},
      {"PNL@COCKPIT-2:B737|PNL@COCKPIT-3:Stop|PNL:Start", {{"PNL", "B737"}, {"PNL", "Start"}}},
      {"PNL@:Stop", {}},
      {"PNL@COCKPIT-22:Stop", {}},
  };
  for (const auto& [datagram, expected] : cases) {
    std::vector<CommandItem> items = parseDatagram(datagram);
    selectAddressed(items, "COCKPIT-2");
    EXPECT_EQ(items, expected) << datagram;
  }
  // A listener that knows no name of its own takes no addressed item.
  std::vector<CommandItem> items = parseDatagram("PNL@COCKPIT-2:Stop|PNL:Start");
  selectAddressed(items, "");
  EXPECT_EQ(items, (std::vector<CommandItem>{{"PNL", "Start"}}));
}

}  // namespace
}  // namespace vantrel::test
