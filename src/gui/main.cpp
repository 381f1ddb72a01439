// Start-up: splash, the main window and its model, a pause, the message loop.
#include <QApplication>
#include <QSocketNotifier>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#ifndef _WIN32
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "app/TfrmMain.h"
#include "gui/LinkSupervisor.h"
#include "gui/MainWindow.h"
#include "gui/QtUi.h"
#include "gui/SplashWindow.h"
#include "platform/HostPlatform.h"
#include "runtime/SystemCritical.h"

namespace {
// From PNL:Kill to the end of the program, at most.
constexpr int kKillDeadlineMs = 1800;
// Until the splash's pause the program has started nothing and changed nothing on the
// desktop, but its start-up work (removing what an earlier run left, reading the catalog)
// runs without the message loop: a signal or a Kill then ends the program at once.
std::atomic<bool> beforeMessageLoop{true};
}  // namespace

#ifndef _WIN32
namespace {

int signalPipe[2] = {-1, -1};

void onTerminate(int) {
  if (beforeMessageLoop) ::_exit(0);
  const char c = 1;
  [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
}

}  // namespace
#endif

int main(int argc, char* argv[]) {
  using namespace vantrel;
#ifdef _WIN32
  // The instruments find Qt's libraries beside this program.
  shareOwnFolderWithStartedPrograms();
#endif
  QApplication app(argc, argv);
  QApplication::setApplicationName("Vantrel");

  // SIGTERM and SIGINT close the main window as Exit does, so the close-time steps run.
  // The handler is in place before the splash pause; before it a signal ends the program
  // at once, from it on the message loop closes the window.
  [[maybe_unused]] QWidget* mainWindow = nullptr;
  [[maybe_unused]] TfrmMain* mainModel = nullptr;
  // Set by a signal that came before the main window was shown: the start-up ends there.
  bool signalled = false;
#ifndef _WIN32
  // (Windows closes a windowed program through its window, which the main window handles.)
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&] {
      char c;
      [[maybe_unused]] auto n = ::read(signalPipe[0], &c, 1);
      signalled = true;
      // Nobody may be there to answer: prompts of the close go to standard error.
      if (mainModel) mainModel->prompts().setUnattended(true);
      if (mainWindow) mainWindow->close();
      QApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
  }
#endif

  HostPlatform platform;
  // The keep-awake object lives for the whole run, before any window.
  TSystemCritical keepAwake(platform);

  gui::SplashWindow splash;
  splash.show();
  splash.repaint();
  QApplication::processEvents();

  std::vector<std::string> arguments;
  const QStringList args = QApplication::arguments();
  for (int i = 1; i < args.size(); ++i) arguments.push_back(args[i].toStdString());

  gui::QtUi ui;
  TfrmMain model(platform, ui, keepAwake, arguments);
  // Listening from here on, so a Kill is heard during the splash and every prompt of the
  // start-up; what it hears waits for the listener's place in the start-up.
  model.listener().setKillHeard([] {
    if (beforeMessageLoop) std::_Exit(0);
  });
  model.StartListenerEarly();
  gui::MainWindow window(model, ui);
#ifdef _WIN32
  // Under Wine the X window manager draws the frame, and some offer Maximize for any
  // window whose size may change, whatever the program asks; a maximized window is drawn
  // in a corner. There the size is fixed, so no manager can maximize it.
  if (runsUnderWine()) {
    // Without the Maximize box the window's style asks the manager for no Maximize
    // button either.
    window.setWindowFlags((window.windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) &
                          ~Qt::WindowMaximizeButtonHint);
    window.setFixedHeight(window.height());
  }
#endif
  // PNL:Kill ends the program within two seconds whatever happens: the panel's programs
  // are ended first and the close-time steps run, but a step that hangs (a stuck disk or
  // bus) does not keep the program alive.
  model.OnKill = [] {
    static std::once_flag armed;
    std::call_once(armed, [] {
      try {
        std::thread([] {
          std::this_thread::sleep_for(std::chrono::milliseconds(kKillDeadlineMs));
          std::fputs("Vantrel: the close after PNL:Kill did not finish in time; ending now\n",
                     stderr);
          std::_Exit(1);
        }).detach();
      } catch (const std::system_error&) {
      }
    });
  };
  // The simulator chosen in Network Config is followed by the link as a child of ours.
  gui::LinkSupervisor link(model, [&window] { window.refresh(); });
  model.FollowSimulatorChanged = [&link] { link.follow(); };
  model.EndFollowing = [&link] { link.end(); };
  ui.setMainWindow(&window);
  mainWindow = &window;
  mainModel = &model;

  // The splash's pause, in short steps: a signal or a Kill ends the start-up here (the
  // main window is not shown yet, so nothing else can reach the program meanwhile).
  constexpr int kSplashMs = 2000, kStepMs = 50;
  beforeMessageLoop = false;
  const auto ending = [&] { return signalled || model.prompts().unattended(); };
  for (int waited = 0; waited < kSplashMs && !ending(); waited += kStepMs) {
    platform.sleepMs(kStepMs);
    QApplication::processEvents();
  }
  splash.hide();
  if (ending()) {
    window.close();
    return 0;
  }

  window.show();
  const int rc = QApplication::exec();
  // A start that was under way in a nested dialog when the close came may have left a
  // panel running: nothing the program started outlives it.
  if (model.action("aStopPanel").Enabled) {
    try {
      model.aStopPanelExecute();
    } catch (...) {
    }
  }
  keepAwake.setIsCritical(false);
  return rc;
}
