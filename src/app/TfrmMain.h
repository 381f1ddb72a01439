#pragma once
// The main window's model: owns the run-time state of the whole run and carries the
// handlers of every ribbon command.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/DesktopChanges.h"
#include "app/MainState.h"
#include "app/Settings.h"
#include "app/WindowState.h"
#include "instruments/TfrmAddInstrument.h"
#include "net/MulticastListener.h"
#include "net/TfrmSelAdapter.h"
#include "platform/Autostart.h"
#include "platform/Forms.h"
#include "platform/Platform.h"
#include "platform/PromptGate.h"
#include "platform/Ui.h"
#include "remote/RemoteService.h"
#include "remote/TfrmRemote.h"
#include "runtime/CommandLines.h"
#include "runtime/SystemCritical.h"
#include "runtime/Watchdog.h"
#include "store/Panel.h"

namespace vantrel {

struct MonitorMove;

struct RibbonGroup {
  std::string Name;     // "rgLoading"; empty where the group has no name of its own
  std::string Caption;  // "Panel"
  bool Enabled = true;
  std::vector<std::string> Actions;  // action names, in order
};

struct RibbonTab {
  std::string Caption;
  std::vector<RibbonGroup> Groups;
};

// The settings file's section "Remote" (RemoteCommands.cpp).
RemoteSettings readRemoteSettings(const std::string& settingsPath);
void writeRemoteSettings(const std::string& settingsPath, const RemoteSettings& settings);

struct StatusPanel {
  int Width = 0;
  std::string Text;
};

class TfrmMain : public TForm {
 public:
  TfrmMain(Platform& platform, Ui& ui, TSystemCritical& keepAwake,
           std::vector<std::string> arguments);

  // --- life cycle -----------------------------------------------------------------
  void FormCreate();
  void FormShow() override;
  void OnRestore();
  void FormClose();
  // A close that comes before the first show (a shutdown during the splash): nothing was
  // loaded, so nothing is saved, and "LastPanelUsed" is written with the name it holds.
  void CloseBeforeShow();

  // --- operations other parts call ----------------------------------------------------
  void UpdateStartAction(const std::string& panelName);
  void LockUserInterface();
  // Enables or disables the ribbon groups and Start/Stop for the running state.
  void SetRunningState(bool running);
  // Runs a command handler, showing a raised error in an error box.
  void runCommand(const std::function<void()>& handler);
  // The settings file's full path, built anew for each use.
  std::string SettingsPath() const;

  // --- commands ----------------------------------------------------------------------
  void aStartPanelExecute();
  void aStopPanelExecute();
  void aLoadPanelExecute();
  void aEditSettingsExecute();
  void aSendToMonitorExecute();
  void aExitExecute();
  void aNewPanelExecute();
  void aCopyPanelExecute();
  void aDeletePanelExecute();
  void aAddInstrumentExecute();
  void a3rdPartyExecute();
  void aEditInstrumentExecute();
  void aDeleteInstrumentExecute();
  void aResetPosExecute();
  void aExportExecute();
  void aImportExecute();
  void aPortNumberExecute();
  void aUserManualExecute();
  void aWebSiteExecute();
  void lvInstrumentsDblClick();
  // The instrument list's tick box: whether Start starts the row at this index.
  void CheckInstrument(int index, bool checked);
  // The pop-out watcher's tick.
  void TimerXPlanePopOutsTimer();

  // --- panel runtime -------------------------------------------------------------------
  // Settles LocalIPAddressToUse for a start; false when the host has no address.
  bool ResolveLocalAddress();
  // Whether this machine's monitors are the ones the panel was laid out on.
  MonitorMatch CompareMonitors() const;
  // What the command lines of a start are made from, taken from the panel and settings.
  LaunchContext MakeLaunchContext();
  // Joins the eleven tokens with one blank each and starts the line.
  void LaunchWithArguments(const std::array<std::string, 11>& tokens);
  // Starts a command line; a started process's handle goes into ProcessList.
  void LaunchProcess(const ArgumentList& arguments);

  // --- panel store hooks (filled by the panel store) ---------------------------------
  // Loads a panel at start-up: OpenPanel (exact, reporting), ReadPanelFile,
  // CheckInstrumentFiles. False when it could not be loaded.
  bool LoadPanelAtStart(const std::string& name);
  void SaveInstrumentList(const std::string& panelName);
  // Removes the files and the folder of a panel and leaves no panel current.
  void DeletePanelFolder(const std::string& panelName);
  // The multicast listener (later).
  void StartListener();
  void StopListener();
  // Network Config's OK for the simulator choice: stored when it changed, and the link
  // restarted for it through FollowSimulatorChanged.
  void ApplyFollow(const SimulatorChoice& choice);
  // Network Config's OK for the start at login: writes or removes the login entry when the
  // check boxes changed what is there. A failure raises its message.
  void ApplyStartAtLogin(const std::optional<AutostartEntry>& before, bool wanted, bool startPanel);
  // Set by the program: starts, restarts or ends the supervised link for settings.Simulator
  // (after the first show's listener start, after a changed choice); EndFollowing ends it
  // at close.
  std::function<void()> FollowSimulatorChanged;
  std::function<void()> EndFollowing;
  // Shows in the status line (second panel) and on standard error that the listener could
  // not open its port; clears the panel when it listens.
  void ReportListenerState();
  // Starts the listener at the very beginning of the start-up, with the group and port of
  // the settings file (or the defaults), holding what it receives until the start-up
  // reaches the listener's place. So a Kill from the simulator side is heard at every
  // moment: it cancels the start-up's prompts at once and ends the program there. Nothing
  // is reported: a listener that cannot start here is started, and reported, in its place.
  void StartListenerEarly();

  // --- the view's model -----------------------------------------------------------------
  // What the view draws and binds to (the ribbon, the instrument list's selection, the
  // status line, the timers it ticks, the close request): written by the handlers, read
  // and ticked by the view, so it stays open to both.
  std::vector<TAction> Actions;
  std::vector<RibbonTab> Tabs;
  int ActiveTab = 0;
  std::string RibbonCaption = "Vantrel Professional";
  std::string ApplicationMenuCaption = "Shortcuts";
  // Application menu: recent-item commands, then the option item.
  std::vector<std::string> ApplicationMenuActions;
  std::string ApplicationMenuOption;
  std::string DocumentName;
  std::vector<StatusPanel> sbMain;
  bool lvInstrumentsEnabled = true;
  int lvInstrumentsSelected = -1;
  TTimer TimerXPlanePopOuts;
  FileDialogOptions SaveDialog{
      "Select File and Folder for Export", ".vnx", "Vantrel Export Files (vnx)|*.vnx", "", "", ""};
  FileDialogOptions OpenDialog{
      "Select Vantrel Export File", ".vnx", "Vantrel Export Files  (vnx)|*.vnx", "", "", ""};
  // Set when the window should close (Exit, a quit request); the view closes it.
  bool CloseRequested = false;
  // Set once the close-time steps have begun: a start-up sequence or a start still under
  // way in a prompt's event loop goes no further.
  bool Closed = false;

  TAction& action(const std::string& name);
  const TAction& action(const std::string& name) const;
  RibbonGroup* group(const std::string& caption);
  void execute(const std::string& actionName);

  // --- run-time state, read here; changed only by the handlers' named operations ------
  const ProgramSetup& program() const { return Setup; }
  const Settings& settings() const { return Setup.settings; }
  const std::string& IniPath() const { return Setup.IniPath; }
  const std::string& AppPath() const { return Setup.AppPath; }
  const LoadedPanel& loaded() const { return Loaded; }
  const std::string& CurrentPanel() const { return Loaded.Name; }
  const PanelState& Panel() const { return Loaded.Panel; }
  const InstrumentList& Instruments() const { return Loaded.Instruments; }
  const RunningPanel& running() const { return Running; }
  const std::vector<ProcessHandle>& ProcessList() const { return Running.ProcessList; }
  const RemoteState& remote() const { return Remote; }
  // The program wires these at start-up (a Kill's hook, the unattended prompts).
  PromptGate& prompts() { return Prompts; }
  MulticastListener& listener() { return Listener; }
  const MulticastListener& listener() const { return Listener; }

  // --- multicast command listener (NetworkCommands.cpp) -------------------------------
  // Carries out the items of one datagram on the user-interface thread.
  void HandleDatagram(const std::vector<CommandItem>& items);
  // Set by the view: runs after a datagram's commands, so the window shows the new state
  // (and closes when a command asked for it).
  std::function<void()> AfterListenerWork;
  // Set by the program: called once a Kill asks the program to end, to make sure it ends
  // in time even when a close-time step hangs.
  std::function<void()> OnKill;
  // Set by the view: closes the dialogs and message boxes that are open, as their Cancel
  // (or No) would, for a Kill that must not wait for them.
  std::function<void()> ClosePrompts;

  // --- watchdog of the running panel (RuntimeCommands.cpp) ------------------------------
  TTimer TimerWatchdog;
  void TimerWatchdogTimer();
  // The running panel's instruments (application rows included, the background not) that
  // run now, of those its start meant to run; zero of zero while no panel runs.
  RunCount RunningInstruments() const;
  // Whether nobody may be looking at the window: locked, or started from the command line.
  bool Unattended() const;
  // The simulator link's state, shown in the second status panel when nothing more
  // pressing is (StatusNotes). False when it says that already.
  bool ShowLinkNote(const std::string& text);

  // --- remote page and cockpit roster (RemoteCommands.cpp) -----------------------------
  // Starts them when section "Remote" has "Enabled"; a problem is kept for the dialog.
  void StartRemote();
  void StartRemoteService();
  void StopRemote();
  void aRemoteExecute();
  // Hands this PC's panel and running state to the roster; after every command and
  // datagram, where they may have changed.
  void PublishRemoteState();
  // This computer's name as the cockpit knows it.
  std::string ComputerName();
  // "Auto": the address the panels use when it is this computer's, else its first one.
  std::string RemoteAddress(const std::string& wanted);

  // Set only while the simulator side replaces the running panel: the desktop stays
  // de-cluttered between its Stop and Start, and no box or application is started.
  void SetSwitchFlag(bool on) { SwitchFlag = on; }
  bool Switching() const { return SwitchFlag; }
  // Whether the screen saver was on when the running panel started.
  bool ScreenSaverWasActive() const { return Desktop.screenSaverWasActive(); }

 private:
  // Test-only access to the state a fixture sets up where no command does it.
  friend struct TfrmMainSeam;
  // What the listener's commands do to the main window (NetworkCommands.cpp).
  class ListenerTarget;

  ProgramSetup Setup;
  LoadedPanel Loaded;
  RunningPanel Running;
  // The one colour chooser of the run, shared by every Panel Setup dialog.
  ColorChooser ColorDialog;
  TSystemCritical& KeepAwake;
  // Created with the main window and reused for every start.
  TfrmSelAdapter frmSelAdapter;
  // Created with the main window; keeps its set and type from one opening to the next.
  TfrmAddInstrument frmAddInstrument;
  // Every prompt of the main window and its commands passes through here.
  PromptGate Prompts;
  Platform& platform;
  Ui& ui;  // Prompts
  MulticastListener Listener{platform, ui};
  RemoteState Remote{platform};

  void buildActions();
  // The load: opens a panel by its exact name and makes it current (its list, its panel
  // file and, when asked, the catalog check). On failure no panel is current. Returns the
  // found name, empty on failure.
  std::string OpenExact(const std::string& name, bool checkFiles);
  // The selected row of the instrument list, or nullptr.
  InstrumentRow* SelectedRow();
  // Sets one note of the second status panel and shows the one that leads.
  void ShowNote(StatusNotes::Source source, std::string text);
  StatusNotes Notes;
  bool SwitchFlag = false;
  ListenerGate Gate;
  // The steps of a start (RuntimeCommands.cpp): the monitor question (false: not started),
  // the desktop taken for the panel, the panel's programs started and what was not told.
  bool ConfirmMonitors(const std::vector<MonitorInfo>& present);
  void TakeDesktop(DesktopChanges::StartSteps& steps);
  void LaunchPanel(const MonitorMove& moved);
  void LaunchWatched(Watchdog::Kind kind, const std::string& caption,
                     const ArgumentList& arguments);
  void ReportNotStarted(const std::vector<std::string>& refused,
                        const std::vector<std::string>& notStarted);
  // What a running panel changed outside its programs; undone by Stop or a failed start.
  DesktopChanges Desktop{platform, ui, KeepAwake, TimerXPlanePopOuts,
                         [this](bool running) { SetRunningState(running); }};
  // Puts the running / expected count into the status line.
  void UpdateRunStatus();
};

}  // namespace vantrel
