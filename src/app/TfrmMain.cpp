#include "app/TfrmMain.h"

#include <filesystem>

#include "app/Version.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "store/PanelWork.h"

namespace vantrel {

namespace {
const char* const kWebSite = "https://www.quorvane.com/";
const char* const kManual = "Vantrel Manual.pdf";
// Groups that are unusable while a panel runs.
const char* const kRunningGroups[] = {"Panel",      "Program", "Panels",  "Instruments",
                                      "Networking", "Help",    "Exchange"};
}  // namespace

TfrmMain::TfrmMain(Platform& platform_, Ui& ui_, TSystemCritical& keepAwake,
                   std::vector<std::string> arguments)
    : KeepAwake(keepAwake), Prompts(ui_), platform(platform_), ui(Prompts) {
  Setup.Arguments = std::move(arguments);
  Name = "frmMain";
  Caption = "Vantrel";
  TimerXPlanePopOuts.Name = "TimerXPlanePopOuts";
  TimerXPlanePopOuts.Enabled = false;
  TimerXPlanePopOuts.Interval = 15000;
  sbMain = {{170, ""}, {200, ""}, {50, ""}};
  buildActions();
}

void TfrmMain::buildActions() {
  auto add = [this](const char* name, const char* caption, void (TfrmMain::*handler)()) {
    TAction a;
    a.Name = name;
    a.Caption = caption;
    a.OnExecute = [this, handler] { (this->*handler)(); };
    Actions.push_back(std::move(a));
  };
  add("aStartPanel", "&Start", &TfrmMain::aStartPanelExecute);
  add("aStopPanel", "S&top", &TfrmMain::aStopPanelExecute);
  add("aLoadPanel", "&Load Panel", &TfrmMain::aLoadPanelExecute);
  add("aEditSettings", "&Edit Panel", &TfrmMain::aEditSettingsExecute);
  add("aSendToMonitor", "&Send To ...", &TfrmMain::aSendToMonitorExecute);
  add("aExit", "E&xit", &TfrmMain::aExitExecute);
  add("aNewPanel", "&New Panel", &TfrmMain::aNewPanelExecute);
  add("aCopyPanel", "&Copy Panel", &TfrmMain::aCopyPanelExecute);
  add("aDeletePanel", "&Delete Panel", &TfrmMain::aDeletePanelExecute);
  add("aAddInstrument", "&Add Instrument", &TfrmMain::aAddInstrumentExecute);
  add("a3rdParty", "A&dd 3rd Party App", &TfrmMain::a3rdPartyExecute);
  add("aEditInstrument", "&Edit Settings", &TfrmMain::aEditInstrumentExecute);
  add("aDeleteInstrument", "&Remove", &TfrmMain::aDeleteInstrumentExecute);
  add("aResetPos", "Re&set Position", &TfrmMain::aResetPosExecute);
  add("aExport", "&Export Panel", &TfrmMain::aExportExecute);
  add("aImport", "&Import Panel", &TfrmMain::aImportExecute);
  add("aPortNumber", "&Network Config ", &TfrmMain::aPortNumberExecute);
  add("aRemote", "&Remote Page", &TfrmMain::aRemoteExecute);
  add("aUserManual", "&User Manual", &TfrmMain::aUserManualExecute);
  add("aWebSite", "Quorvane &Website", &TfrmMain::aWebSiteExecute);
  action("aExit").Hint = "Exit|Quits the application";
  action("aStopPanel").Enabled = false;

  Tabs = {
      {"Operation",
       {{"", "Control", true, {"aStartPanel", "aStopPanel"}},
        {"rgLoading", "Panel", true, {"aLoadPanel", "aEditSettings", "aSendToMonitor"}},
        {"rgProgram", "Program", true, {"aExit"}}}},
      {"Building",
       {{"rgPanels", "Panels", true, {"aNewPanel", "aCopyPanel", "aDeletePanel"}},
        {"rgInstruments",
         "Instruments",
         true,
         {"aAddInstrument", "a3rdParty", "aEditInstrument", "aDeleteInstrument", "aResetPos"}},
        {"rgExchange", "Exchange", true, {"aExport", "aImport"}}}},
      {"Configuration",
       {{"rgNetwork", "Networking", true, {"aPortNumber", "aRemote"}},
        {"rgHelp", "Help", true, {"aUserManual", "aWebSite"}}}},
  };
  ApplicationMenuActions = {"aWebSite", "aUserManual"};
  ApplicationMenuOption = "aExit";
}

TAction& TfrmMain::action(const std::string& name) {
  for (auto& a : Actions)
    if (a.Name == name) return a;
  throw std::out_of_range("no action " + name);
}

const TAction& TfrmMain::action(const std::string& name) const {
  return const_cast<TfrmMain*>(this)->action(name);
}

RibbonGroup* TfrmMain::group(const std::string& caption) {
  for (auto& tab : Tabs)
    for (auto& g : tab.Groups)
      if (g.Caption == caption) return &g;
  return nullptr;
}

void TfrmMain::execute(const std::string& actionName) {
  TAction& a = action(actionName);
  if (!a.Enabled) return;
  for (auto& tab : Tabs)
    for (auto& g : tab.Groups)
      for (auto& n : g.Actions)
        if (n == actionName && !g.Enabled) return;
  runCommand(a.OnExecute);
}

void TfrmMain::runCommand(const std::function<void()>& handler) {
  // A datagram handed over while the command's dialogs are open waits for the command.
  ++Gate.commandDepth;
  try {
    handler();
  } catch (const std::exception& e) {
    ui.messageBox(MsgType::Error, e.what(), MsgButtons::OK);
  } catch (...) {
    --Gate.commandDepth;
    throw;
  }
  if (--Gate.commandDepth == 0) Listener.resume();
  PublishRemoteState();
}

std::string TfrmMain::SettingsPath() const {
  return settingsFilePath(Setup.IniPath, platform.executablePath());
}

void TfrmMain::FormCreate() {
  Setup.IniPath = dataFolderPath(platform.applicationDataFolder());
  std::error_code ec;
  std::filesystem::create_directory(fsPath(Setup.IniPath).parent_path(), ec);
  std::filesystem::create_directory(fsPath(Setup.IniPath), ec);
  // What a run killed in the middle of a panel command left behind.
  removeStaleWorkFolders(Setup.IniPath);
  Setup.AppPath = programFolderPath(platform.executablePath());
  Setup.VersionNo = kVersion;

  const auto screens = ui.monitors();
  Setup.Monitors = MonitorTable{};
  Setup.Monitors.Count = static_cast<std::int32_t>(screens.size());
  for (std::size_t i = 0; i < screens.size() && i < 4; ++i) {
    Setup.Monitors.Widths[i] = screens[i].width;
    Setup.Monitors.Heights[i] = screens[i].height;
  }
  // The dialogs made once for the whole run.
  frmAddInstrument.FormCreate(Setup.AppPath);
}

void TfrmMain::FormShow() {
  // A settings file that cannot be taken (no regular file, or far too large) leaves the
  // defaults; it is reported once the listener is there to hear a Kill.
  std::string settingsProblem;
  try {
    Setup.settings = readSettings(SettingsPath(), Setup.AppPath);
  } catch (const std::exception& e) {
    settingsProblem = e.what();
  }
  if (!Gate.startedEarly) StartListenerEarly();
  if (!settingsProblem.empty()) Prompts.messageBox(MsgType::Error, settingsProblem, MsgButtons::OK);
  Running.LocalIPAddressToUse = Setup.settings.AdapterIPAddress;
  Running.ProcessList.clear();
  sbMain[2].Text = "V" + Setup.VersionNo;

  Setup.MonitorCount = static_cast<std::int32_t>(ui.monitors().size());
  ActiveTab = 0;
  action("aSendToMonitor").Enabled = Setup.MonitorCount > 1;

  std::string panelName;
  if (!Setup.Arguments.empty() && Setup.Arguments[0] != "start")
    panelName = Setup.Arguments[0];
  else if (settingsProblem.empty())
    panelName = readLastPanel(SettingsPath());

  Setup.lockUI = Setup.Arguments.size() == 2 && Setup.Arguments[1] == "lock";
  if (Setup.lockUI) LockUserInterface();

  if (!panelName.empty()) {
    bool loaded = false;
    runCommand([&] { loaded = LoadPanelAtStart(panelName); });
    if (!loaded) Loaded.Name.clear();
    DocumentName = Loaded.Name;
  }
  // A close that came while loading showed a message (a signal, Exit) ends the sequence.
  if (Closed) return;
  UpdateStartAction(Loaded.Name);
  // A listener that cannot start (a bad group or port) ends the start-up sequence here.
  bool listening = false;
  runCommand([&] {
    // Started early and holding what came so far, or started here as the sequence says.
    Gate.held = false;
    if (!Gate.startedEarly)
      StartListener();
    else
      StartRemote();
    listening = true;
  });
  if (!listening || Closed) {
    StopListener();
    return;
  }
  if (FollowSimulatorChanged) FollowSimulatorChanged();

  if (!Setup.Arguments.empty() && !Loaded.Name.empty()) {
    ui.minimizeMainWindow();
    runCommand([this] { aStartPanelExecute(); });
  }
}

void TfrmMain::OnRestore() {
  if (action("aStopPanel").Enabled) runCommand([this] { aStopPanelExecute(); });
}

void TfrmMain::FormClose() {
  Closed = true;
  // Each step is guarded so that a failed save never leaves the panel's programs running.
  runCommand([this] { SaveInstrumentList(Loaded.Name); });
  runCommand([this] { writeLastPanel(SettingsPath(), Loaded.Name); });
  // The link ends before the panel stops, so it cannot start the panel again.
  if (EndFollowing) EndFollowing();
  if (action("aStopPanel").Enabled) {
    try {
      aStopPanelExecute();
    } catch (...) {
    }
  }
  Running.ProcessList.clear();
  StopListener();
}

void TfrmMain::CloseBeforeShow() {
  Closed = true;
  runCommand([this] { writeLastPanel(SettingsPath(), readLastPanel(SettingsPath())); });
}

void TfrmMain::UpdateStartAction(const std::string& panelName) {
  action("aStartPanel").Enabled = !panelName.empty() && !Setup.lockUI;
  // Without a panel there is nothing to edit: the dialog's OK would write into the folder
  // of the empty name.
  action("aEditSettings").Enabled = !panelName.empty() && !Setup.lockUI;
}

void TfrmMain::LockUserInterface() {
  for (auto& a : Actions)
    if (a.Caption != "E&xit") a.Enabled = false;
  lvInstrumentsEnabled = false;
}

void TfrmMain::SetRunningState(bool running) {
  for (const char* caption : kRunningGroups)
    if (RibbonGroup* g = group(caption)) g->Enabled = !running;
  action("aStartPanel").Enabled = !running && !Setup.lockUI;
  action("aStopPanel").Enabled = running;
}

void TfrmMain::aExitExecute() { CloseRequested = true; }

void TfrmMain::aUserManualExecute() {
  // The manual is installed beside the program; a program started from a menu or at login
  // runs in another folder, so the working folder is only the second place looked at.
  std::error_code ec;
  for (const auto& folder : {fsPath(Setup.AppPath), std::filesystem::current_path(ec)}) {
    const auto manual = folder / kManual;
    if (!folder.empty() && std::filesystem::is_regular_file(manual, ec)) {
      platform.shellOpen(pathText(manual));
      return;
    }
  }
}

void TfrmMain::aWebSiteExecute() { platform.shellOpen(kWebSite); }

}  // namespace vantrel
