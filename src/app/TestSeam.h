#pragma once
// For tests and benchmarks only: the main window's state a fixture sets up directly, where
// no command of the window does it (a panel made in memory, settings as if read from the
// file, a process list left by an earlier run). The program never includes this.
#include "app/TfrmMain.h"

namespace vantrel {

struct TfrmMainSeam {
  static ProgramSetup& setup(TfrmMain& m) { return m.Setup; }
  static LoadedPanel& loaded(TfrmMain& m) { return m.Loaded; }
  static RunningPanel& running(TfrmMain& m) { return m.Running; }
  static ColorChooser& colorDialog(TfrmMain& m) { return m.ColorDialog; }
};

// The settings the window runs under, as if read from its settings file.
inline Settings& settingsOf(TfrmMain& m) { return TfrmMainSeam::setup(m).settings; }
inline LoadedPanel& loadedOf(TfrmMain& m) { return TfrmMainSeam::loaded(m); }
inline RunningPanel& runningOf(TfrmMain& m) { return TfrmMainSeam::running(m); }

}  // namespace vantrel
