// The Control group: starting and stopping the loaded panel, and the pop-out watcher's tick.
#include <iostream>

#include <filesystem>
#include <set>

#include "app/TfrmMain.h"
#include "instruments/InstrumentRows.h"
#include "instruments/MonitorFollow.h"
#include "net/LocalAddress.h"
#include "platform/Paths.h"
#include "store/IniFile.h"
#include "store/PanelFolder.h"
#include "store/PanelMonitors.h"
#include "runtime/CommandLines.h"
#include "runtime/PanelProcesses.h"
#include "runtime/RunState.h"

namespace vantrel {

namespace {

const char* const kMonitorCountQuestion =
    "Current number of monitors does not match the panel's configured number of monitors! - "
    "Continue?";
const char* const kMonitorSizeQuestion =
    "Current dimension of monitors does not match the panel's configured dimension of "
    "monitors! - Continue?";
const char* const kMonitorsChangedQuestion =
    "The monitors are not the ones this panel was laid out on:";
const char* const kMonitorsFollowQuestion =
    "The panel's instruments will be moved with their monitors. - Continue?";
const char* const kStrandedMessage =
    "Not started, because their monitor is not connected and the panel names no other "
    "monitor for them: ";
const char* boolText(bool value) { return value ? "true" : "false"; }
// How often the watchdog looks at the panel's programs.
constexpr int kWatchIntervalMs = 250;

// Whether an instrument's monitor is gone with no other named for it.
bool isStranded(const std::string& iniPath, const std::string& panel, const InstrumentRow& row,
                const MonitorMove& moved, const std::set<std::string>& strandedFiles) {
  if (row.isApplication() || !placementProblem(row).empty()) return false;
  const std::string path = placementFilePath(iniPath, panel, row);
  std::error_code ec;
  if (std::filesystem::exists(fsPath(path), ec))
    return strandedFiles.count(extractFileName(path)) > 0;
  return moved.panelStranded;  // it opens on the panel's monitor
}

}  // namespace

bool TfrmMain::ResolveLocalAddress() {
  return resolveLocalAddress(
      platform, ui, frmSelAdapter,
      [this](const std::string& address) { writeAdapterAddress(SettingsPath(), address); },
      Running.LocalIPAddressToUse);
}

MonitorMatch TfrmMain::CompareMonitors() const {
  return compareMonitors(Setup.Monitors, Loaded.Panel.Monitors);
}

LaunchContext TfrmMain::MakeLaunchContext() {
  LaunchContext context;
  context.AppPath = Setup.AppPath;
  context.PanelName = Loaded.Name;
  context.LocalAddress = Running.LocalIPAddressToUse;
  context.MulticastGroup = Setup.settings.MulticastGroup;
  context.FlightSimPort = Setup.settings.FlightSimPort;
  context.Bezels = boolText(Loaded.Panel.ShowBezels);
  context.Monitor = Loaded.Panel.PanelMonitor;
  context.Lighting = boolText(Loaded.Panel.EnableLighting);
  context.DecimalSeparator = platform.decimalSeparator();
  return context;
}

void TfrmMain::LaunchWithArguments(const std::array<std::string, 11>& tokens) {
  LaunchProcess(joinTokens(tokens));
}

void TfrmMain::LaunchProcess(const ArgumentList& arguments) {
  launchProcess(platform, arguments, Running.ProcessList);
}

bool TfrmMain::ConfirmMonitors(const std::vector<MonitorInfo>& present) {
  if (!Setup.settings.MonitorChecking) return true;
  const std::vector<MonitorInfo> stored =
      Loaded.Name.empty()
          ? std::vector<MonitorInfo>{}
          : readMonitorIdentities(IniFile(panelFilePath(Setup.IniPath, Loaded.Name)));
  const char* question = nullptr;
  std::string text;
  if (!stored.empty()) {
    // A panel that knows its monitors says what changed; its files follow on Yes.
    const std::vector<std::string> changes =
        describeMonitorChanges(stored, present, matchMonitors(stored, present));
    if (changes.empty()) return true;
    text = kMonitorsChangedQuestion;
    for (const std::string& line : changes) text += "\n" + line;
    text += "\n" + std::string(kMonitorsFollowQuestion);
    question = text.c_str();
  } else {
    const MonitorMatch result = CompareMonitors();
    question = result == MonitorMatch::CountDiffers  ? kMonitorCountQuestion
               : result == MonitorMatch::SizeDiffers ? kMonitorSizeQuestion
                                                     : nullptr;
  }
  if (question != nullptr && ui.messageBox(MsgType::Warning, question, MsgButtons::YesNo,
                                           ModalResult::No) != ModalResult::Yes)
    return false;
  return !Closed;
}

void TfrmMain::TakeDesktop(DesktopChanges::StartSteps& steps) {
  SaveInstrumentList(Loaded.Name);
  Desktop.turnOffScreenSaver();
  Desktop.keepAwake();
  if (Setup.settings.DeclutterDesktop && !SwitchFlag) Desktop.declutter();
  Desktop.minimizeWindow();
  Running.ProcessList.clear();
  Running.Watch.clear();
  ShowNote(StatusNotes::Source::Panel, "");
  Desktop.disableCommands();
  steps.keep();
}

void TfrmMain::aStartPanelExecute() {
  // A close that comes while a prompt of the start is open (the address choice, the
  // monitor question) ends the start: nothing is launched after the close-time steps.
  if (Closed || !ResolveLocalAddress() || Closed) return;

  const std::vector<MonitorInfo> present = ui.monitors();
  if (!ConfirmMonitors(present)) return;

  // The panel's files follow their monitors before anything starts: the instruments know
  // only a monitor's number, and the system may have renumbered them.
  const MonitorMove moved = Loaded.Name.empty()
                                ? MonitorMove{}
                                : followMonitors(Setup.IniPath, Loaded.Name, Loaded.Panel, present);

  {
    // A start that fails before anything runs leaves the desktop, the power state and the
    // watcher as they were, with no Stop to undo them.
    DesktopChanges::StartSteps steps(Desktop);
    if (Setup.settings.XPlanePopOutChecking) {
      Running.PopOutElapsed = 0;
      Desktop.watchPopOuts(Setup.settings.XPlanePopOutCheckingInterval);
    }
    BusyPointer busy(ui);
    TakeDesktop(steps);
    // What a killed manager left running would hold the ports the new copies need.
    endLeftoverProcesses(platform, Setup.IniPath);
    LaunchPanel(moved);
  }
}

void TfrmMain::LaunchWatched(Watchdog::Kind kind, const std::string& caption,
                             const ArgumentList& arguments) {
  // Each launch is handed to the watchdog with the arguments that start it again.
  const std::size_t index = Running.ProcessList.size();
  LaunchProcess(arguments);
  const bool watched =
      Setup.settings.RestartCrashedInstruments &&
      (kind != Watchdog::Kind::Application || Setup.settings.RestartCrashedApplications);
  Running.Watch.add(kind, caption, arguments, index, Running.ProcessList.size() > index, watched);
}

void TfrmMain::LaunchPanel(const MonitorMove& moved) {
  const std::set<std::string> strandedFiles(moved.stranded.begin(), moved.stranded.end());
  auto stranded = [&](const InstrumentRow& row) {
    return isStranded(Setup.IniPath, Loaded.Name, row, moved, strandedFiles);
  };
  auto launch = [this](Watchdog::Kind kind, const std::string& caption,
                       const ArgumentList& arguments) { LaunchWatched(kind, caption, arguments); };
  const LaunchContext context = MakeLaunchContext();
  // What a row's or the panel's values would turn into another program or other arguments
  // is not started; the rest of the panel starts as usual.
  std::vector<std::string> refused;
  std::vector<std::string> notStarted;  // their monitor is missing
  if (Loaded.Panel.ShowBackground && moved.backgroundStranded) {
    Running.Watch.addRefused(Watchdog::Kind::Background, "Background");
    notStarted.push_back("the background");
  } else if (Loaded.Panel.ShowBackground) {
    if (std::string problem = backgroundLaunchProblem(context); problem.empty())
      launch(Watchdog::Kind::Background, "Background", backgroundArguments(context));
    else
      refused.push_back(std::move(problem));
  }

  const bool startApplications = !SwitchFlag && Setup.settings.NoThirdPartyApp;
  for (const InstrumentRow& row : Loaded.Instruments.rows()) {
    if (!row.Checked) continue;
    if (row.isApplication()) {
      if (!startApplications) continue;
      const std::vector<std::string> parameters = splitParameters(row.parameters());
      // What runs is on record before the wait, in case the manager ends during it.
      recordRunState(platform, Setup.IniPath, Running.ProcessList);
      platform.sleepMs(1000);
      launch(Watchdog::Kind::Application, row.caption(),
             applicationArguments(row.pathName(), parameters));
    } else if (stranded(row)) {
      Running.Watch.addRefused(Watchdog::Kind::Instrument, row.caption());
      notStarted.push_back(row.caption());
    } else if (std::string problem = instrumentLaunchProblem(context, row); problem.empty()) {
      launch(Watchdog::Kind::Instrument, row.caption(), instrumentArguments(context, row));
    } else {
      Running.Watch.addRefused(Watchdog::Kind::Instrument, row.caption());
      refused.push_back(std::move(problem));
    }
  }
  recordRunState(platform, Setup.IniPath, Running.ProcessList);
  TimerWatchdog.Interval = kWatchIntervalMs;
  TimerWatchdog.Enabled = true;
  UpdateRunStatus();
  ReportNotStarted(refused, notStarted);
}

void TfrmMain::ReportNotStarted(const std::vector<std::string>& refused,
                                const std::vector<std::string>& notStarted) {
  // Told once the rest runs; a switch by the simulator side runs unattended and is not
  // held up by a box.
  if (!refused.empty() && !SwitchFlag)
    ui.messageBox(MsgType::Warning, notStartedMessage(refused), MsgButtons::OK);
  if (notStarted.empty()) return;
  std::string text = kStrandedMessage;
  for (std::size_t i = 0; i < notStarted.size(); ++i) text += (i == 0 ? "" : ", ") + notStarted[i];
  ShowNote(StatusNotes::Source::Panel, text);
  if (Unattended()) std::cerr << "Vantrel: " << text << std::endl;
  if (!SwitchFlag) ui.messageBox(MsgType::Warning, text, MsgButtons::OK);
}

void TfrmMain::aStopPanelExecute() {
  // The watchdog lets go first: nothing it holds is started again from here on.
  Running.Watch.clear();
  TimerWatchdog.Enabled = false;
  DocumentName = Loaded.Name;
  Desktop.enableCommands();
  UpdateRunStatus();

  terminateProcesses(platform, Running.ProcessList);
  removeRunState(Setup.IniPath);

  Desktop.restore(SwitchFlag);
}

void TfrmMain::TimerXPlanePopOutsTimer() {
  // A timer with no interval never ticks; a stray call must not run the program either.
  if (!TimerXPlanePopOuts.Enabled || TimerXPlanePopOuts.Interval <= 0) return;

  if (!popOutTick(platform, Setup.AppPath, Setup.settings.XPlanePopOutCheckingInterval,
                  Setup.settings.XPlanePopOutCheckingMax, Running.PopOutElapsed))
    TimerXPlanePopOuts.Enabled = false;
}

void TfrmMain::TimerWatchdogTimer() {
  if (!TimerWatchdog.Enabled || Closed || Running.Watch.empty()) return;
  const Watchdog::Report report =
      Running.Watch.tick(platform, platform.nowMs(), Running.ProcessList);
  // A copy started again is on record at once, in case the manager is killed next.
  if (report.changed) recordRunState(platform, Setup.IniPath, Running.ProcessList);
  // The latest news leads: a program given up before one started again.
  std::string note = Notes.get(StatusNotes::Source::Panel);
  if (!report.restarted.empty()) note = report.restarted.back();
  for (const std::string& text : report.givenUp) {
    note = text;
    if (Unattended()) std::cerr << "Vantrel: " << text << std::endl;
  }
  ShowNote(StatusNotes::Source::Panel, std::move(note));
  UpdateRunStatus();
}

RunCount TfrmMain::RunningInstruments() const {
  return action("aStopPanel").Enabled ? Running.Watch.count() : RunCount{};
}

bool TfrmMain::Unattended() const { return Setup.lockUI || !Setup.Arguments.empty(); }

void TfrmMain::ShowNote(StatusNotes::Source source, std::string text) {
  Notes.set(source, std::move(text));
  sbMain[1].Text = Notes.shown();
}

bool TfrmMain::ShowLinkNote(const std::string& text) {
  if (Notes.get(StatusNotes::Source::Link) == text) return false;
  ShowNote(StatusNotes::Source::Link, text);
  return true;
}

void TfrmMain::UpdateRunStatus() {
  if (!action("aStopPanel").Enabled) {
    sbMain[0].Text.clear();
    return;
  }
  const RunCount count = RunningInstruments();
  sbMain[0].Text =
      "Running: " + std::to_string(count.Running) + " / " + std::to_string(count.Expected);
}

}  // namespace vantrel
