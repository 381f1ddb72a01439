#pragma once
// What a running panel changes outside its own programs: the screen saver, the keep-awake
// state, the de-cluttered desktop, the minimized main window, the commands disabled while
// it runs, and the pop-out watcher. Start takes these steps through a StartSteps guard, so
// that a start failing at any step leaves everything as it was; Stop undoes them in its
// own order.
#include <functional>

#include "platform/Forms.h"
#include "platform/Platform.h"
#include "platform/Ui.h"
#include "runtime/SystemCritical.h"

namespace vantrel {

class DesktopChanges {
 public:
  // setRunning enables or disables the commands for the running state.
  DesktopChanges(Platform& platform, Ui& ui, TSystemCritical& keepAwake, TTimer& popOuts,
                 std::function<void(bool running)> setRunning);
  DesktopChanges(const DesktopChanges&) = delete;
  DesktopChanges& operator=(const DesktopChanges&) = delete;

  // --- the steps of a start, in the order a start takes them --------------------------
  void watchPopOuts(int intervalMs);
  // Turns the screen saver off when it is on, remembering that it was.
  void turnOffScreenSaver();
  void keepAwake();
  // Hides the desktop icons and minimizes every window. A desktop de-cluttered by the
  // panel a switch replaces stays so and is not tidied again.
  void declutter();
  void minimizeWindow();
  void disableCommands();

  // --- Stop, in this order: the commands first, then (once the programs have ended) the
  // rest; a switch keeps the desktop de-cluttered for the panel that follows.
  void enableCommands();
  void restore(bool keepDeclutter);

  // Whether the screen saver was on when the running panel started.
  bool screenSaverWasActive() const { return screenSaverWasActive_; }

  // The steps of one start: unless kept, its end undoes every step taken (the window is
  // shown again too, as the start had hidden it).
  class StartSteps {
   public:
    explicit StartSteps(DesktopChanges& changes) : changes_(changes) {}
    ~StartSteps();
    StartSteps(const StartSteps&) = delete;
    StartSteps& operator=(const StartSteps&) = delete;
    // The start went through: Stop owns the undo from now on.
    void keep() { kept_ = true; }

   private:
    DesktopChanges& changes_;
    bool kept_ = false;
  };

 private:
  void undoFailedStart() noexcept;

  Platform& platform_;
  Ui& ui_;
  TSystemCritical& keepAwake_;
  TTimer& popOuts_;
  std::function<void(bool)> setRunning_;
  // Each desktop change is marked before it is tried, so one that failed half-way is
  // undone too; the window counts as minimized once it is.
  bool screenSaverWasActive_ = false;
  bool screenSaverOff_ = false;
  bool awake_ = false;
  bool decluttered_ = false;
  bool windowMinimized_ = false;
  bool commandsDisabled_ = false;
};

}  // namespace vantrel
