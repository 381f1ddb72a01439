// Loads a panel as start-up does and runs one Start and one Stop of it through the
// program's own code on the real platform, for the test that counts a Start's disk syncs:
//   start_once <APPDATA folder> <program folder> <panel name>
// Exit status 0 when every row of the panel was started; the desktop and power calls are
// left out, as no desktop session is there to take them.
#include <cstdio>
#include <string>

#include "app/TestSeam.h"
#include "app/TfrmMain.h"
#include "app/Settings.h"
#include "platform/ConsoleUi.h"
#include "platform/HostPlatform.h"
#include "platform/Paths.h"

namespace {

using namespace vantrel;

class QuietPlatform : public HostPlatform {
 public:
  std::string appData, exe;
  std::string applicationDataFolder() override { return appData; }
  std::string executablePath() override { return exe; }
  std::vector<std::string> localIPv4Addresses() override { return {"127.0.0.1"}; }
  void setExecutionState(std::uint32_t) override {}
  bool screenSaverActive() override { return false; }
  void setScreenSaverActive(bool) override {}
  void showDesktopIcons(bool) override {}
  void minimizeAllWindows() override {}
};

class SilentUi : public ConsoleUi {
 public:
  ModalResult showModal(TForm&) override { return ModalResult::OK; }
  std::vector<MonitorInfo> monitors() override { return {{0, 0, 1920, 1080}}; }
  MonitorInfo desktop() override { return {0, 0, 1920, 1080}; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: start_once <APPDATA folder> <program folder> <panel name>\n");
    return 2;
  }
  QuietPlatform platform;
  platform.appData = argv[1];
  platform.exe = joinPath(argv[2], "vantrel");
  SilentUi ui;
  TSystemCritical keepAwake(platform);
  TfrmMain m(platform, ui, keepAwake, {});
  m.FormCreate();
  settingsOf(m) = readSettings(m.SettingsPath(), m.AppPath());
  runningOf(m).LocalIPAddressToUse = m.settings().AdapterIPAddress;
  if (!m.LoadPanelAtStart(argv[3])) return 1;
  m.aStartPanelExecute();
  const std::size_t started = m.ProcessList().size();
  m.aStopPanelExecute();
  return started == m.Instruments().size() ? 0 : 1;
}
