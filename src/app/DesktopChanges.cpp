#include "app/DesktopChanges.h"

#include <utility>

namespace vantrel {

DesktopChanges::DesktopChanges(Platform& platform, Ui& ui, TSystemCritical& keepAwake,
                               TTimer& popOuts, std::function<void(bool)> setRunning)
    : platform_(platform),
      ui_(ui),
      keepAwake_(keepAwake),
      popOuts_(popOuts),
      setRunning_(std::move(setRunning)) {}

void DesktopChanges::watchPopOuts(int intervalMs) {
  popOuts_.Interval = intervalMs;
  popOuts_.Enabled = true;
}

void DesktopChanges::turnOffScreenSaver() {
  screenSaverWasActive_ = platform_.screenSaverActive();
  if (!screenSaverWasActive_) return;
  screenSaverOff_ = true;
  platform_.setScreenSaverActive(false);
}

void DesktopChanges::keepAwake() {
  awake_ = true;
  keepAwake_.setIsCritical(true);
}

void DesktopChanges::declutter() {
  if (decluttered_) return;
  decluttered_ = true;
  platform_.showDesktopIcons(false);
  platform_.minimizeAllWindows();
}

void DesktopChanges::minimizeWindow() {
  ui_.minimizeMainWindow();
  windowMinimized_ = true;
}

void DesktopChanges::disableCommands() {
  commandsDisabled_ = true;
  setRunning_(true);
}

void DesktopChanges::enableCommands() {
  commandsDisabled_ = false;
  setRunning_(false);
}

void DesktopChanges::restore(bool keepDeclutter) {
  // The window is left as it is: showing it again is what asks for a Stop.
  windowMinimized_ = false;
  if (std::exchange(screenSaverOff_, false)) platform_.setScreenSaverActive(true);
  awake_ = false;
  keepAwake_.setIsCritical(false);
  if (decluttered_ && !keepDeclutter) {
    decluttered_ = false;
    platform_.showDesktopIcons(true);
  }
  popOuts_.Enabled = false;
}

void DesktopChanges::undoFailedStart() noexcept {
  // Every undo is tried, whatever the one before it did.
  auto attempt = [](auto&& undo) {
    try {
      undo();
    } catch (...) {
    }
  };
  if (std::exchange(commandsDisabled_, false)) attempt([this] { setRunning_(false); });
  if (std::exchange(screenSaverOff_, false))
    attempt([this] { platform_.setScreenSaverActive(true); });
  if (std::exchange(awake_, false)) attempt([this] { keepAwake_.setIsCritical(false); });
  if (std::exchange(decluttered_, false)) attempt([this] { platform_.showDesktopIcons(true); });
  popOuts_.Enabled = false;
  if (std::exchange(windowMinimized_, false)) attempt([this] { ui_.restoreMainWindow(); });
}

DesktopChanges::StartSteps::~StartSteps() {
  if (!kept_) changes_.undoFailedStart();
}

}  // namespace vantrel
