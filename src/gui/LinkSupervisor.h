#pragma once
// Runs the link program (vantrel-link beside the program) as a supervised child for the
// simulator chosen in Network Config: started after the first show, started again when it
// ends (sooner or later, see restartDelayMs), ended at close. Its report lines and the feed
// datagrams it sends (counted on the feed port) give the status line's second panel.
//
// A child rather than the link in a thread: the link is a program of its own with its own
// sockets and timing, a fault in it (or in a simulator's answers) cannot take the panel
// down with it, it can be ended and started again cleanly, and it is the same program a
// user runs by hand.
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QTimer>
#include <memory>

#include "app/TfrmMain.h"
#include "net/FollowSimulator.h"

class QUdpSocket;

namespace vantrel::gui {

class LinkSupervisor : public QObject {
  Q_OBJECT
 public:
  // refresh: redraws the main window after the status line changed.
  LinkSupervisor(TfrmMain& model, std::function<void()> refresh, QObject* parent = nullptr);
  ~LinkSupervisor() override;
  // Starts, restarts or ends the link for the model's current settings.
  void follow();
  // Ends the link (at close): asks it to end, then kills it when it does not within 2 s.
  void end();
  bool running() const { return process_ && process_->state() != QProcess::NotRunning; }

 private:
  void start();
  void onFinished(int exitCode);
  void readReport();
  void countFeed();
  void show();
  void openFeedCounter();

  TfrmMain& model_;
  std::function<void()> refresh_;
  SimulatorChoice choice_;
  LinkStatus status_;
  std::unique_ptr<QProcess> process_;
  QTimer restartTimer_;
  QTimer rateTimer_;
  QElapsedTimer runningFor_;
  QByteArray partial_;
  QUdpSocket* feed_ = nullptr;
  int feedCount_ = 0;
  int endsInARow_ = 0;
  bool ending_ = false;
};

}  // namespace vantrel::gui
