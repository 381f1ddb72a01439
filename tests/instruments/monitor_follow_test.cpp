// A panel follows its monitors: which stored monitor is which present one, what the user
// is told, what the panel's files become, and a Start that puts the files right before
// anything runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "instruments/MonitorFollow.h"
#include "store/IniFile.h"
#include "store/PanelMonitors.h"
#include "support/MainFixture.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

// Fills MonitorInfo in field order: left, top, width, height, name, maker, model, serial. The size
// defaults to 1920 x 1080 and the identity strings to empty.
MonitorInfo mon(const char* name, int left, int top, int width = 1920, int height = 1080,
                const char* maker = "", const char* model = "", const char* serial = "") {
  return {left, top, width, height, name, maker, model, serial};
}

struct MatchCase {
  const char* what;
  std::vector<MonitorInfo> stored, present;
  // For each stored monitor, the index of the present monitor it matched, or -1 if none matched.
  std::vector<int> expected;
  // The parts must be found in this order in the description lines joined with newlines.
  std::vector<std::string> told;  // parts of the description, in order
};

TEST(MonitorMatching, StoredMonitorsAreFoundAmongThePresentOnes) {
  const MonitorInfo dp1 = mon("DP-1", 0, 0, 1920, 1080, "Acme", "View 24", "A1");
  const MonitorInfo hdmi = mon("HDMI-A-1", 1920, 0, 1280, 1024, "Bolt", "Panel 19", "B7");
  const MonitorInfo dvi = mon("DVI-D-1", 3200, 0, 1024, 768);
  // Two monitors of one make, model and serial (a common fault of cheap ones).
  const MonitorInfo twinL = mon("DP-1", 0, 0, 1920, 1080, "Acme", "View 24", "0");
  // The twins differ only in connector name and position.
  const MonitorInfo twinR = mon("DP-2", 1920, 0, 1920, 1080, "Acme", "View 24", "0");
  // These helpers change a copy of a monitor, so the originals stay as they were for later cases.
  auto at = [](MonitorInfo m, int left, int top) {
    m.left = left;
    m.top = top;
    return m;
  };
  auto named = [](MonitorInfo m, const char* name) {
    m.name = name;
    return m;
  };
  auto sized = [](MonitorInfo m, int w, int h) {
    m.width = w;
    m.height = h;
    return m;
  };
  std::vector<MonitorInfo> six, sixTurned;
  for (int i = 0; i < 6; ++i) six.push_back(mon(("OUT-" + std::to_string(i)).c_str(), i * 1920, 0));
  // Present slot i holds six[(i + 2) % 6], so stored 0 is found at slot 4 (since (4 + 2) % 6 = 0),
  // which gives the expected {4, 5, 0, 1, 2, 3}.
  for (int i = 0; i < 6; ++i) sixTurned.push_back(six[static_cast<std::size_t>((i + 2) % 6)]);

  // From the cases: maker, model and serial decide first; when those are equal, the connector name
  // decides; when the name is empty too, position or order decides. With nameless monitors and one
  // fewer present, nothing is matched. A new monitor adds no entry, because only stored monitors
  // are mapped.
  const MatchCase cases[] = {
      {"nothing changed", {dp1, hdmi}, {dp1, hdmi}, {0, 1}, {}},
      {"order swapped",
       {dp1, hdmi},
       {hdmi, dp1},
       {1, 0},
       {"DP-1 (Acme View 24) was monitor 1 and is now monitor 2",
        "HDMI-A-1 (Bolt Panel 19) was monitor 2 and is now monitor 1"}},
      {"primary changed: the other monitor is first and at 0,0",
       {dp1, hdmi},
       {at(hdmi, 0, 0), at(dp1, -1920, 0)},
       {1, 0},
       {"was monitor 1 and is now monitor 2"}},
      {"one of three unplugged",
       {dp1, hdmi, dvi},
       {dp1, dvi},
       {0, -1, 1},
       {"HDMI-A-1 (Bolt Panel 19), monitor 2 when the panel was laid out, is not connected",
        "DVI-D-1 was monitor 3 and is now monitor 2"}},
      {"and plugged in again, now last", {dp1, hdmi, dvi}, {dp1, dvi, hdmi}, {0, 2, 1}, {}},
      {"identity beats connector: cables swapped between two distinct monitors",
       {dp1, hdmi},
       {named(dp1, "HDMI-A-1"), named(hdmi, "DP-1")},
       {0, 1},
       {}},
      {"two identical monitors: the connector tells them apart",
       {twinL, twinR},
       {twinR, twinL},
       {1, 0},
       {}},
      {"two identical monitors, cables swapped: each connector keeps its place",
       {twinL, twinR},
       {at(twinL, 1920, 0), at(twinR, 0, 0)},
       {0, 1},
       {}},
      {"identical and nameless: by position",
       {named(twinL, ""), named(twinR, "")},
       {named(twinR, ""), named(twinL, "")},
       {1, 0},
       {}},
      {"resolution changed",
       {dp1, hdmi},
       {sized(dp1, 2560, 1440), at(hdmi, 2560, 0)},
       {0, 1},
       {"DP-1 (Acme View 24) changed from 1920 x 1080 to 2560 x 1440 pixels"}},
      {"nameless, everything moved, as many as before: in order",
       {mon("", 0, 0), mon("", 1920, 0)},
       {mon("", 0, 100), mon("", 1920, 100)},
       {0, 1},
       {}},
      {"nameless and one fewer: which one went is unknown",
       {mon("", 0, 0), mon("", 1920, 0)},
       {mon("", 5, 5)},
       {-1, -1},
       {}},
      {"more than four monitors, turned round", six, sixTurned, {4, 5, 0, 1, 2, 3}, {}},
      {"a new monitor", {dp1}, {dp1, hdmi}, {0}, {"HDMI-A-1 (Bolt Panel 19) (monitor 2) is new"}},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    const MonitorMapping mapping = matchMonitors(c.stored, c.present);
    EXPECT_EQ(mapping.toPresent, c.expected);
    const std::vector<std::string> lines = describeMonitorChanges(c.stored, c.present, mapping);
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    std::size_t from = 0;
    for (const std::string& part : c.told) {
      // Each search starts at the previous find, so the parts must appear in order. from is set to
      // the start of the find, not its end, so two parts may overlap.
      const std::size_t found = all.find(part, from);
      EXPECT_NE(found, std::string::npos) << "\"" << part << "\" in:\n" << all;
      if (found != std::string::npos) from = found;
    }
    // Only the unchanged case also requires no description at all, and unchanged() to report true.
    if (std::string(c.what) == "nothing changed") {
      EXPECT_TRUE(lines.empty()) << all;
      EXPECT_TRUE(mapping.unchanged(c.stored, c.present));
    }
  }
}

// Worked example, 1700 on a width going from 1920 to 1280: it is in the far half, 220 from the far
// edge, so it becomes 1280 - 220 = 1060. A position of 3000 on 1920 becomes 1872, 48 inside the
// edge. A negative position is clamped to 0, and with an old size of 0 the position is kept.
TEST(MonitorMatching, APositionStaysInsideTheMonitorItIsOn) {
  const struct {
    int position, oldSize, newSize, expected;
  } cases[] = {
      {100, 1920, 1920, 100},                        // nothing to do
      {100, 1920, 1280, 100},                        // near half of a monitor that shrank
      {1700, 1920, 1280, 1060},                      // far half: keeps its distance to the far edge
      {1900, 1920, 2560, 1900},                      // grew
      {3000, 1920, 1920, 1872},                      // outside: the first pixels stay visible
      {-50, 1080, 1080, 0},     {500, 0, 800, 500},  // no old size known
  };
  for (const auto& c : cases)
    EXPECT_EQ(fitPosition(c.position, c.oldSize, c.newSize), c.expected)
        << c.position << " " << c.oldSize << " -> " << c.newSize;
}

TEST(MonitorMove, PlacementsBackgroundAndPanelMonitorFollowOrAreStranded) {
  const std::vector<MonitorInfo> stored = {mon("DP-1", 0, 0), mon("HDMI-A-1", 1920, 0),
                                           mon("DVI-D-1", 3840, 0, 1280, 1024)};
  // HDMI-A-1 is gone, DVI-D-1 is now monitor 0, DP-1 monitor 1 and smaller.
  const std::vector<MonitorInfo> present = {mon("DVI-D-1", 0, 0, 1280, 1024),
                                            mon("DP-1", 1280, 0, 1280, 720)};
  // DP-1 is now present slot 1, HDMI-A-1 is gone, and DVI-D-1 is slot 0.
  const MonitorMapping mapping = matchMonitors(stored, present);
  ASSERT_EQ(mapping.toPresent, (std::vector<int>{1, -1, 0}));
  // Each entry gives the file, its Monitor, X and Y. Monitor 7 is beyond the three stored monitors
  // and "x" is not a number, so neither file gets any write.
  const std::vector<PlacementKeys> placements = {
      {"ASI1.ini", "0", "1700", "100"},  // DP-1, far right of it
      {"ALT1.ini", "1", "10", "10"},     // on the missing monitor
      {"VSI1.ini", "2", "5", "6"},       // DVI-D-1, nothing but the number changes
      {"Odd1.ini", "7", "1", "1"},       // a monitor the panel never had: not ours to change
      {"Bad1.ini", "x", "1", "1"},
  };
  {
    SCOPED_TRACE("fallback: the third monitor as it was numbered");
    const MonitorMove move = planMonitorMove(stored, present, mapping, 2, "P.ini", "1", placements,
                                             BackgroundKeys{1, "1"});
    // ASI moves to slot 1 and its X is fitted from 1920 to 1280, giving 1060; Y 100 still fits
    // 720, so it is not written. ALT goes through the fallback, stored 2, which is present slot 0,
    // and VSI also lands on slot 0. Writes come in placement order, then the background, then the
    // panel file.
    const std::vector<KeyWrite> expected = {
        {"ASI1.ini", "Position", "Monitor", "1"},
        {"ASI1.ini", "Position", "X", "1060"},
        {"ALT1.ini", "Position", "Monitor", "0"},
        {"VSI1.ini", "Position", "Monitor", "0"},
        {"Scrimlay.ini", "Settings", "Monitor", "0"},
        {"Scrimlay.ini", "Settings", "Height", "1024"},
        {"Scrimlay.ini", "Settings", "Width", "1280"},
        {"Scrimlay.ini", "Position", "Top", "0"},
        {"Scrimlay.ini", "Position", "Left", "0"},
        {"P.ini", "Config", "PanelMonitor", "0"},
    };
    EXPECT_EQ(move.writes, expected);
    EXPECT_TRUE(move.stranded.empty());
    EXPECT_FALSE(move.panelStranded || move.backgroundStranded);
    EXPECT_EQ(move.fallbackMonitor, 0);
  }
  {
    SCOPED_TRACE("no fallback");
    // Without a fallback, the file on the missing monitor, the background and the panel are
    // reported as stranded instead of being written.
    const MonitorMove move = planMonitorMove(stored, present, mapping, kNoFallback, "P.ini", "1",
                                             placements, BackgroundKeys{1, "1"});
    EXPECT_EQ(move.stranded, (std::vector<std::string>{"ALT1.ini"}));
    EXPECT_TRUE(move.panelStranded);
    EXPECT_TRUE(move.backgroundStranded);
    EXPECT_EQ(move.fallbackMonitor, kNoFallback);
  }
  {
    SCOPED_TRACE("a fallback that is missing too: the first present monitor");
    // Fallback 1 is HDMI-A-1, which is gone too, so the panel goes to present slot 0. With 0 as
    // the first field, the background is on stored monitor 0, now slot 1, and gets the size of the
    // whole present desktop: 1280 + 1280 wide and 1024 high, with no Top or Left.
    const MonitorMove move =
        planMonitorMove(stored, present, mapping, 1, "P.ini", "1", {}, BackgroundKeys{0, "0"});
    EXPECT_EQ(move.panelMonitor, "0");
    const std::vector<KeyWrite> expected = {
        {"Scrimlay.ini", "Settings", "Monitor", "1"},
        {"Scrimlay.ini", "Settings", "Height", "1024"},
        {"Scrimlay.ini", "Settings", "Width", "2560"},
        {"P.ini", "Config", "PanelMonitor", "0"},
    };
    EXPECT_EQ(move.writes, expected) << "the whole desktop is the present one";
  }
}

// A panel "Cessna" laid out on DP-1 (left) and HDMI-A-1 (right), with an instrument on
// each, a background on HDMI-A-1 and an instrument that never wrote its placement.
struct LaidOut : MainFixture {
  TfrmMain& m;
  const std::vector<MonitorInfo> saved = {mon("DP-1", 0, 0), mon("HDMI-A-1", 1920, 0)};
  // The form is created before the files are written. Without identities, the panel file has only
  // the older screen-size keys, which is the case the last test covers.
  explicit LaidOut(std::int32_t fallback = 0, bool identities = true) : m(create()) {
    makePanel("Cessna");
    if (identities) {
      IniEdit panel(panelFile());
      panel.writeString("Config", "PanelName", "Cessna");
      panel.writeString("Config", "PanelMonitor", "1");
      writeMonitorSizes(panel, saved);
      writeMonitorIdentities(panel, saved);
      panel.writeInteger("Config", "FallbackMonitor", fallback);
      panel.commit();
    } else {
      writeFile(panelFile(),
                "[Config]\r\nPanelName=Cessna\r\nPanelMonitor=1\r\nNo_of_Screens=2\r\n"
                "Screen_0_Height=1080\r\nScreen_0_Width=1920\r\nScreen_1_Height=1080\r\n"
                "Screen_1_Width=1920\r\n");
    }
    // The background is on monitor 1 at Left 1920. ASI is on 0 and ALT on 1. Clock has no
    // placement file at all.
    writeFile(file("Scrimlay.ini"),
              "[Settings]\r\nSizeType=1\r\nMonitor=1\r\nHeight=1080\r\nWidth=1920\r\n"
              "[Position]\r\nTop=0\r\nLeft=1920\r\n");
    writeFile(file("ASI1.ini"), "[Position]\r\nMonitor=0\r\nX=100\r\nY=200\r\n");
    writeFile(file("ALT1.ini"), "[Position]\r\nMonitor=1\r\nX=300\r\nY=400\r\n");
    settingsOf(m).XPlanePopOutChecking = false;
    // The monitors are the saved ones at load time, so loading sees nothing changed; each test
    // changes monitorList before Start.
    ui.monitorList = saved;
    EXPECT_TRUE(m.LoadPanelAtStart("Cessna"));
    // The rows are added to the loaded list directly, after the load, so the list file is not
    // involved.
    loadedOf(m).Instruments.add(row("Airspeed", "P@ASI.exe"));
    loadedOf(m).Instruments.add(row("Altimeter", "P@ALT.exe"));
    loadedOf(m).Instruments.add(row("Clock", "P@CLK.exe"));
  }
  static InstrumentRow row(const std::string& caption, const std::string& exe) {
    InstrumentRow r;
    r.Checked = true;
    r.setCaption(caption);
    r.setColumns({"47000", "Instruments_Brantic\\" + exe, "224.11.5.62", "45000", "1", "1"});
    return r;
  }
  std::string file(const std::string& name) const {
    return (fs::path(dataFolder()) / "Panel_Cessna" / name).string();
  }
  std::string panelFile() const { return file("Cessna.ini"); }
  std::string key(const std::string& name, const char* section, const char* k) const {
    return IniFile(file(name)).readString(section, k, "<none>");
  }
  // The monitor token (8) each started program got, by its program's name.
  std::map<std::string, std::string> monitorTokens() const {
    std::map<std::string, std::string> out;
    for (const std::string& line : platform.startedCommandLines()) {
      // The program name is taken from after the last slash before ".exe" up to ".exe".
      const std::size_t exe = line.find(".exe");
      const std::size_t slash = line.find_last_of("\\/", exe);
      std::vector<std::string> quoted;
      // Collects the text of each pair of double quotes in order; index 6 is the monitor token,
      // and "?" is used when a line has fewer quoted parts.
      for (std::size_t q = line.find('"'); q != std::string::npos;) {
        const std::size_t end = line.find('"', q + 1);
        quoted.push_back(line.substr(q + 1, end - q - 1));
        q = line.find('"', end + 1);
      }
      out[line.substr(slash + 1, exe - slash - 1)] = quoted.size() > 6 ? quoted[6] : "?";
    }
    return out;
  }
};

TEST(PanelFollowsMonitors, SwappedMonitorsGetTheFilesRewrittenBeforeAnythingStarts) {
  LaidOut f;
  // The two monitors are swapped: HDMI-A-1 is now slot 0.
  f.ui.monitorList = {mon("HDMI-A-1", 0, 0), mon("DP-1", 1920, 0)};
  // What each program finds in its file at the moment it is started.
  std::vector<std::string> seen;
  // Runs at each program start and records ASI's, ALT's and the background's Monitor at that
  // moment.
  f.platform.canStart = [&](const std::string&) {
    seen.push_back(f.key("ASI1.ini", "Position", "Monitor") +
                   f.key("ALT1.ini", "Position", "Monitor") +
                   f.key("Scrimlay.ini", "Settings", "Monitor"));
    return true;
  };
  f.m.aStartPanelExecute();
  ASSERT_EQ(seen.size(), 4u);
  // Four programs start, the three rows and the background, and every one already sees ASI on 1,
  // ALT on 0 and the background on 0.
  for (const std::string& s : seen) EXPECT_EQ(s, "100");
  EXPECT_EQ(f.key("Scrimlay.ini", "Position", "Left"), "0");
  EXPECT_EQ(f.key("ASI1.ini", "Position", "X"), "100");
  EXPECT_EQ(f.key("Cessna.ini", "Config", "PanelMonitor"), "0");
  EXPECT_EQ(f.key("Cessna.ini", "Config", "Screen_0_Name"), "HDMI-A-1");
  // The clock has no placement file: it opens on the panel's monitor, now number 0.
  EXPECT_EQ(f.monitorTokens()["P@CLK"], "0");
  f.ui.verifyDone();
  f.m.aStopPanelExecute();

  // The next Start finds nothing to change.
  const std::string asi = readFile(f.file("ASI1.ini"));
  // The files now match the monitors, so this Start rewrites nothing.
  f.m.aStartPanelExecute();
  EXPECT_EQ(readFile(f.file("ASI1.ini")), asi);
  EXPECT_EQ(f.key("ASI1.ini", "Position", "Monitor"), "1");
  f.m.aStopPanelExecute();
}

TEST(PanelFollowsMonitors, AMissingMonitorsInstrumentsAreNamedOnceAndNeverPlacedOutside) {
  {
    SCOPED_TRACE("no fallback: not started, one message");
    // With no fallback, only ASI's monitor, DP-1, is present. One message names everything left
    // out, and only ASI starts, so one of the three rows is running.
    LaidOut f(kNoFallback);
    f.ui.monitorList = {mon("DP-1", 0, 0)};
    f.ui.expectMessage(
        "Not started, because their monitor is not connected and the panel names no other "
        "monitor for them: the background, Altimeter, Clock");
    f.m.aStartPanelExecute();
    f.ui.verifyDone();
    const auto tokens = f.monitorTokens();
    EXPECT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens.count("P@ASI"), 1u);
    EXPECT_EQ(f.m.RunningInstruments(), (RunCount{1, 3}));
    EXPECT_EQ(f.key("ALT1.ini", "Position", "Monitor"), "1") << "left for when it is back";
    f.m.aStopPanelExecute();
  }
  {
    SCOPED_TRACE("fallback monitor 1: everything on it");
    // With fallback 0 on a smaller DP-1, all four programs start. ALT moves to monitor 0 and keeps
    // X 300, which still fits, and the background takes DP-1's width of 1280.
    LaidOut f(0);
    f.ui.monitorList = {mon("DP-1", 0, 0, 1280, 720)};
    f.m.aStartPanelExecute();
    f.ui.verifyDone();
    EXPECT_EQ(f.platform.startedCommandLines().size(), 4u);
    EXPECT_EQ(f.key("ALT1.ini", "Position", "Monitor"), "0");
    EXPECT_EQ(f.key("ALT1.ini", "Position", "X"), "300");
    EXPECT_EQ(f.key("Scrimlay.ini", "Settings", "Width"), "1280");
    EXPECT_EQ(f.monitorTokens()["P@CLK"], "0");
    f.m.aStopPanelExecute();
  }
}

// With MonitorChecking on, the user is told each swap and size change before anything happens.
// Answering No starts no process and leaves the files byte for byte as they were.
TEST(PanelFollowsMonitors, MonitorCheckingSaysWhatChangedAndNoChangesNothing) {
  LaidOut f;
  settingsOf(f.m).MonitorChecking = true;
  f.ui.monitorList = {mon("HDMI-A-1", 0, 0, 2560, 1440), mon("DP-1", 2560, 0)};
  const std::string before = readFile(f.file("ASI1.ini")) + readFile(f.panelFile());
  f.ui.expectMessage(
      "The monitors are not the ones this panel was laid out on:\n"
      "The monitor DP-1 was monitor 1 and is now monitor 2.\n"
      "The monitor HDMI-A-1 was monitor 2 and is now monitor 1.\n"
      "The monitor HDMI-A-1 changed from 1920 x 1080 to 2560 x 1440 pixels.\n"
      "The panel's instruments will be moved with their monitors. - Continue?",
      ModalResult::No);
  f.m.aStartPanelExecute();
  f.ui.verifyDone();
  EXPECT_TRUE(f.platform.processes.empty());
  EXPECT_EQ(readFile(f.file("ASI1.ini")) + readFile(f.panelFile()), before);
}

// A panel file without identities is not matched, so no file is rewritten. The clock still gets
// the stored PanelMonitor "1".
TEST(PanelFollowsMonitors, AnOldPanelFileWithoutIdentitiesStartsAsBefore) {
  LaidOut f(0, false);
  f.ui.monitorList = {mon("HDMI-A-1", 0, 0), mon("DP-1", 1920, 0)};
  const std::string before = readFile(f.file("ASI1.ini")) + readFile(f.file("ALT1.ini")) +
                             readFile(f.file("Scrimlay.ini")) + readFile(f.panelFile());
  f.m.aStartPanelExecute();
  EXPECT_EQ(readFile(f.file("ASI1.ini")) + readFile(f.file("ALT1.ini")) +
                readFile(f.file("Scrimlay.ini")) + readFile(f.panelFile()),
            before);
  EXPECT_EQ(f.platform.startedCommandLines().size(), 4u);
  EXPECT_EQ(f.monitorTokens()["P@CLK"], "1");
  f.m.aStopPanelExecute();
}

}  // namespace
}  // namespace vantrel::test
