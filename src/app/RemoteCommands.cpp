// The remote page of the main window: its settings (section "Remote"), the service that
// serves it and announces this PC in the cockpit roster, and the Remote Page dialog.
#include <algorithm>
#include <filesystem>

#include "app/TfrmMain.h"
#include "platform/Paths.h"
#include "platform/Sockets.h"
#include "remote/TfrmRemote.h"
#include "store/IniFile.h"
#include "store/PanelFolder.h"

namespace vantrel {

namespace {

const std::string kRemoteSection = "Remote";

// The panel names of the data folder, in name order.
std::vector<std::string> panelNames(const std::string& iniPath) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(fsPath(iniPath), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
    const std::string folder = pathText(it->path().filename());
    if (folder.rfind("Panel_", 0) != 0) continue;
    const std::string name = folder.substr(6);
    if (isValidPanelName(name)) names.push_back(name);
    if (names.size() >= 256) break;
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

RemoteSettings readRemoteSettings(const std::string& settingsPath) {
  const IniFile ini(settingsPath, FlagStyle::YesNo);
  RemoteSettings s;
  s.Enabled = ini.readBool(kRemoteSection, "Enabled", s.Enabled);
  s.Port = ini.readString(kRemoteSection, "Port", s.Port);
  s.Address = ini.readString(kRemoteSection, "Address", s.Address);
  s.Pin = ini.readString(kRemoteSection, "Pin", s.Pin);
  return s;
}

void writeRemoteSettings(const std::string& settingsPath, const RemoteSettings& s) {
  IniEdit ini(settingsPath, FlagStyle::YesNo);
  ini.writeBool(kRemoteSection, "Enabled", s.Enabled);
  ini.writeString(kRemoteSection, "Port", s.Port);
  ini.writeString(kRemoteSection, "Address", s.Address);
  ini.writeString(kRemoteSection, "Pin", s.Pin);
  ini.commit();
}

std::string TfrmMain::ComputerName() {
  // The roster and the addressed commands take only plain names.
  const std::string name = hostName();
  return isComputerName(name) ? name : "VANTREL";
}

std::string TfrmMain::RemoteAddress(const std::string& wanted) {
  if (wanted != "Auto") return wanted;
  const std::vector<std::string> local = platform.localIPv4Addresses();
  if (local.empty()) return "127.0.0.1";
  // The address the panels are given, when it is one of this computer's.
  if (std::find(local.begin(), local.end(), Running.LocalIPAddressToUse) != local.end())
    return Running.LocalIPAddressToUse;
  return local.front();
}

void TfrmMain::StartRemote() {
  StopRemote();
  Remote.Problem.clear();
  Remote.Page.clear();
  // Nothing here may keep the commands from the simulator side from being received.
  try {
    StartRemoteService();
  } catch (const std::exception& e) {
    Remote.Problem = e.what();
  }
}

void TfrmMain::StartRemoteService() {
  Remote.Config = readRemoteSettings(SettingsPath());
  // A page without a valid PIN would let nobody in: it gets one, shown in the dialog.
  if (Remote.Config.Enabled && !isPin(Remote.Config.Pin)) {
    Remote.Config.Pin = newPin();
    writeRemoteSettings(SettingsPath(), Remote.Config);
  }
  RemoteConfig config;
  config.Computer = ComputerName();
  config.Version = Setup.VersionNo;
  config.Group = Setup.settings.MulticastGroup;
  config.ListenPort = portNumber(Setup.settings.ListenPort);
  config.PanelFolder = Setup.IniPath;
  if (config.ListenPort < 0) {
    if (Remote.Config.Enabled) Remote.Problem = "the listen port is not valid";
    return;
  }
  // Every PC takes part in the roster, so that a page on any one of them shows the whole
  // cockpit; only the page waits for the user to turn it on.
  if (Remote.Config.Enabled && portNumber(Remote.Config.Port) < 0)
    Remote.Problem = kRemotePortMessage;
  if (Remote.Config.Enabled && Remote.Problem.empty()) {
    config.Page.Port = portNumber(Remote.Config.Port);
    config.Page.Address = RemoteAddress(Remote.Config.Address);
    config.Page.Pin = Remote.Config.Pin;
    config.Page.HostNames = {config.Computer};
  }
  const std::string problem =
      Remote.Service.start(config, [folder = Setup.IniPath] { return panelNames(folder); });
  // The roster alone is best effort: only a page asked for reports.
  if (Remote.Config.Enabled && Remote.Problem.empty()) Remote.Problem = problem;
  if (Remote.Service.pageServing())
    Remote.Page = "http://" + config.Page.Address + ":" + std::to_string(config.Page.Port);
  PublishRemoteState();
}

void TfrmMain::PublishRemoteState() {
  PcState s;
  s.Panel = Loaded.Name;
  s.Running = action("aStopPanel").Enabled;
  const RunCount count = RunningInstruments();
  s.InstrumentsRunning = count.Running;
  s.InstrumentsExpected = count.Expected;
  Remote.Service.publish(s);
}

void TfrmMain::StopRemote() { Remote.Service.stop(); }

void TfrmMain::aRemoteExecute() {
  TfrmRemote dialog;
  dialog.Fill(readRemoteSettings(SettingsPath()), platform.localIPv4Addresses(), Remote.Page,
              Remote.Problem);
  if (ui.showModal(dialog) != ModalResult::OK) return;
  RemoteSettings chosen = readRemoteSettings(SettingsPath());
  dialog.Apply(chosen);
  writeRemoteSettings(SettingsPath(), chosen);
  StartRemote();
  if (!Remote.Problem.empty())
    ui.messageBox(MsgType::Warning, "The page cannot be served: " + Remote.Problem, MsgButtons::OK);
}

}  // namespace vantrel
