// The Networking group and the multicast command listener of the main window.
#include "app/TfrmMain.h"

#include <cstdio>

#include "net/Commands.h"
#include "net/TfrmSetPort.h"
#include "platform/Autostart.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/ProgramFolder.h"
#include "platform/Text.h"
#include "store/InstrumentFile.h"
#include "store/PanelFolder.h"

namespace vantrel {

namespace {

NetworkSettingsRef networkSettings(Settings& s) {
  return {s.ListenPort,
          s.MulticastGroup,
          s.FlightSimPort,
          s.PanelSwitching,
          s.MonitorChecking,
          s.NoThirdPartyApp,
          s.DeclutterDesktop,
          s.AutoStart,
          s.AircraftIDPrefix,
          s.AircraftIDSuffix,
          s.XPlanePopOutChecking,
          s.XPlanePopOutCheckingInterval,
          s.XPlanePopOutCheckingMax};
}

}  // namespace

// What the listener's commands do to the main window.
class TfrmMain::ListenerTarget : public CommandTarget {
 public:
  explicit ListenerTarget(TfrmMain& m) : m_(m) {}

  bool panelRunning() const override { return m_.action("aStopPanel").Enabled; }
  bool startAvailable() const override { return m_.action("aStartPanel").Enabled; }
  std::string currentPanel() const override { return m_.Loaded.Name; }
  void setDocumentName(const std::string& text) override { m_.DocumentName = text; }
  void stopCommand() override { m_.aStopPanelExecute(); }
  void startCommand() override { m_.aStartPanelExecute(); }

  bool findPanel(const std::string& key, std::string& foundName) override {
    // Read into a list of its own: a found panel whose list cannot be read must not empty
    // the loaded panel's list, which would be written over its file at the next save.
    InstrumentList found;
    if (!OpenPanel(m_.Setup.IniPath, found, m_.ui, key, false, true, foundName)) return false;
    // The loaded panel's list is saved before it is replaced, as Load Panel does, so edits
    // made since the last save are kept. An unchanged file is not written again: that
    // write would be synced to disk and slow every switch down.
    if (!m_.Loaded.Name.empty()) {
      std::string stored;
      const bool same =
          readFileBytes(toHostPath(instrumentFilePath(m_.Setup.IniPath, m_.Loaded.Name)), stored,
                        FileKind::InstrumentList) &&
          stored == instrumentFileText(m_.Loaded.Instruments, m_.Setup.settings.MulticastGroup,
                                       m_.Setup.settings.FlightSimPort);
      if (!same) m_.SaveInstrumentList(m_.Loaded.Name);
    }
    m_.Loaded.Instruments = std::move(found);
    return true;
  }

  void makeCurrent(const std::string& foundName, const std::string& documentName) override {
    m_.Loaded.Name = foundName;
    m_.UpdateStartAction(foundName);
    m_.DocumentName = documentName;
    ReadPanelFile(m_.Setup.IniPath, foundName, m_.Loaded.Name, m_.Loaded.Panel);
  }

  void startPanel() override { m_.aStartPanelExecute(); }
  void setSwitchFlag(bool on) override { m_.SetSwitchFlag(on); }
  void restoreMainWindow() override { m_.ui.restoreMainWindow(); }
  // The program ends by closing the main window once the datagram has been handled, so
  // the instrument list and "LastPanelUsed" are written as at any close. Nobody is there
  // to answer a prompt from now on: a failure goes to standard error, never into a box
  // that would keep the program waiting.
  void endProgram() override {
    m_.CloseRequested = true;
    m_.Prompts.setUnattended(true);
    if (m_.OnKill) m_.OnKill();
  }
  void report(const std::exception& error) override {
    m_.ui.messageBox(MsgType::Error, error.what(), MsgButtons::OK);
  }

 private:
  TfrmMain& m_;
};

void TfrmMain::StartListener() {
  Listener.setComputerName(ComputerName());
  Listener.start(
      Setup.settings.MulticastGroup, Setup.settings.ListenPort,
      [this](const std::vector<CommandItem>& items) { HandleDatagram(items); },
      [this] { return Gate.open(); },
      // A Kill waits for no dialog: nobody may be there to close it. The command under
      // way sees its prompts cancelled and every later one answered on standard error;
      // the Kill follows when it has ended.
      [this] {
        Prompts.setUnattended(true);
        if (ClosePrompts) ClosePrompts();
      });
  ReportListenerState();
  // The roster and the page wait for the start-up's own place: the addresses they serve on
  // are not chosen before it.
  if (!Gate.held) StartRemote();
}

void TfrmMain::StartListenerEarly() {
  try {
    const Settings early =
        readSettings(settingsFilePath(dataFolderPath(platform.applicationDataFolder()),
                                      platform.executablePath()),
                     programFolderPath(platform.executablePath()));
    Setup.settings.MulticastGroup = early.MulticastGroup;
    Setup.settings.ListenPort = early.ListenPort;
  } catch (const std::exception&) {
    // A settings file that cannot be taken leaves the defaults, as the start-up does.
  }
  try {
    Gate.held = true;
    StartListener();
    Gate.startedEarly = true;
  } catch (const std::exception&) {
  }
  if (!Listener.active()) Gate.held = false;
}

void TfrmMain::StopListener() {
  StopRemote();
  Listener.stop();
}

void TfrmMain::ReportListenerState() {
  // The program often runs with nobody at the screen: no message box, but the status line
  // and standard error say that panel switching is off, and which port is held.
  if (Listener.active() || Listener.failure().empty()) {
    ShowNote(StatusNotes::Source::Listener, "");
    return;
  }
  ShowNote(StatusNotes::Source::Listener,
           "Not listening on port " + std::to_string(strToInt(Setup.settings.ListenPort)));
  std::fprintf(stderr,
               "Vantrel: %s; commands from the simulator side (panel switching, Start, Stop, "
               "Kill) are not received\n",
               Listener.failure().c_str());
  std::fflush(stderr);
}

void TfrmMain::HandleDatagram(const std::vector<CommandItem>& items) {
  // Read for every datagram: the Network Config dialog may have changed them.
  const SwitchOptions options{Setup.settings.PanelSwitching, Setup.settings.AutoStart,
                              Setup.settings.AircraftIDPrefix, Setup.settings.AircraftIDSuffix};
  ListenerTarget target(*this);
  handleCommands(items, options, target, platform);
  PublishRemoteState();
  if (AfterListenerWork) AfterListenerWork();
}

void TfrmMain::aPortNumberExecute() {
  TfrmSetPort dialog(platform.decimalSeparator());
  const NetworkSettingsRef values = networkSettings(Setup.settings);
  dialog.Fill(values, programPresent(Setup.AppPath, kPopOutProgram));
  const std::optional<AutostartEntry> login = readAutostart();
  dialog.FillFollow(Setup.settings.Simulator, login);
  if (ui.showModal(dialog) != ModalResult::OK) return;
  dialog.Apply(values, programPresent(Setup.AppPath, kPopOutProgram));
  writeNetworkSettings(SettingsPath(), Setup.settings);
  ApplyFollow(dialog.TakeSimulator());
  ApplyStartAtLogin(login, dialog.cbStartAtLogin.Checked, dialog.cbStartLastPanel.Checked);
}

void TfrmMain::ApplyFollow(const SimulatorChoice& choice) {
  if (choice == Setup.settings.Simulator) return;
  Setup.settings.Simulator = choice;
  writeSimulatorSettings(SettingsPath(), choice);
  if (FollowSimulatorChanged) FollowSimulatorChanged();
}

void TfrmMain::ApplyStartAtLogin(const std::optional<AutostartEntry>& before, bool wanted,
                                 bool startPanel) {
  // Only a change touches the entry: an entry the user made by hand stays as it is.
  if (!wanted) {
    if (before) {
      if (const std::string problem = removeAutostart(); !problem.empty()) throw Error(problem);
    }
    return;
  }
  if (before && before->StartPanel == startPanel) return;
  AutostartTarget target;
  target.ExecutablePath = platform.executablePath();
#ifndef _WIN32
  // The data folder the program runs on goes with it (Windows always sets APPDATA).
  target.AppData = platform.environment("APPDATA").value_or("");
#endif
  if (const std::string problem = writeAutostart(target, startPanel); !problem.empty())
    throw Error(problem);
}

}  // namespace vantrel
