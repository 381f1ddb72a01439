#pragma once
// The main window's run-time state in the groups its handlers change together. TfrmMain
// holds one of each privately; views and callers read them through its const accessors.
#include <cstdint>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "platform/Platform.h"
#include "remote/RemoteService.h"
#include "remote/TfrmRemote.h"
#include "runtime/Watchdog.h"
#include "store/Panel.h"

namespace vantrel {

// What the run starts from: the folders, the command line, the settings file's values and
// this machine's monitors. Filled by FormCreate and FormShow; the settings change again
// only through Network Config and a datagram that reloads them.
struct ProgramSetup {
  std::string IniPath;  // the data folder
  std::string AppPath;  // the program's folder
  std::string VersionNo;
  std::vector<std::string> Arguments;
  // Started with "lock": the commands stay off for the whole run.
  bool lockUI = false;
  Settings settings;
  MonitorTable Monitors;          // taken in FormCreate
  std::int32_t MonitorCount = 0;  // taken again in FormShow
};

// The panel the window shows: its name (empty: none), its settings and its instrument
// list. Replaced as a whole by a load and emptied by a delete.
struct LoadedPanel {
  std::string Name;
  PanelState Panel;
  InstrumentList Instruments;
};

// What a start leaves for Stop and the watchers: the processes in start order, the
// watchdog's record of them, the address the panel's programs were told, and the pop-out
// watcher's time so far.
struct RunningPanel {
  std::vector<ProcessHandle> ProcessList;
  // Filled by Start, cleared first thing by Stop; ticked by TimerWatchdog while a panel runs.
  Watchdog Watch;
  std::string LocalIPAddressToUse = "Auto";
  std::int32_t PopOutElapsed = 0;
};

// The remote page and cockpit roster: section "Remote", the page's address while it is
// served, why it is not running as asked, and the service itself.
struct RemoteState {
  explicit RemoteState(Platform& platform) : Service(platform) {}
  RemoteSettings Config;
  std::string Page;
  std::string Problem;
  RemoteService Service;
};

}  // namespace vantrel
