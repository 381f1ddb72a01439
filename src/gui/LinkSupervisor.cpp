#include "gui/LinkSupervisor.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <cstdio>

#include "gui/ViewKit.h"
#include "platform/Text.h"

namespace vantrel::gui {

namespace {
// A report line longer than this is cut; what is kept of a line never grows past it.
constexpr int kMaxLine = 1024;
// Feed datagrams read in one go at most, so a flood cannot hold the interface thread.
constexpr int kMaxDatagramsPerRead = 256;

QString linkProgram(const std::string& appPath) {
#ifdef _WIN32
  return q(appPath) + "vantrel-link.exe";
#else
  return q(appPath) + "vantrel-link";
#endif
}
}  // namespace

LinkSupervisor::LinkSupervisor(TfrmMain& model, std::function<void()> refresh, QObject* parent)
    : QObject(parent), model_(model), refresh_(std::move(refresh)) {
  restartTimer_.setSingleShot(true);
  connect(&restartTimer_, &QTimer::timeout, this, [this] { start(); });
  rateTimer_.setInterval(1000);
  connect(&rateTimer_, &QTimer::timeout, this, [this] {
    status_.feedRate(feedCount_);
    feedCount_ = 0;
    show();
  });
}

LinkSupervisor::~LinkSupervisor() {
  // The window may be gone by now: nothing is redrawn.
  refresh_ = nullptr;
  end();
}

void LinkSupervisor::follow() {
  if (ending_) return;
  const SimulatorChoice wanted = model_.settings().Simulator;
  if (wanted == choice_ && (running() || restartTimer_.isActive())) return;
  end();
  ending_ = false;
  choice_ = wanted;
  status_ = LinkStatus(choice_.Simulator);
  endsInARow_ = 0;
  if (!followsSimulator(choice_)) {
    show();
    return;
  }
  openFeedCounter();
  start();
}

void LinkSupervisor::start() {
  const LinkCommand command =
      linkCommand(choice_, model_.settings().MulticastGroup, model_.settings().ListenPort,
                  model_.settings().FlightSimPort);
  if (!command.Problem.empty()) {
    std::fprintf(stderr, "Vantrel: not following the simulator: %s\n", command.Problem.c_str());
    status_.problem(command.Problem);
    show();
    return;
  }
  QStringList arguments;
  for (const auto& a : command.Arguments) arguments << q(a);
  process_ = std::make_unique<QProcess>();
  process_->setProcessChannelMode(QProcess::SeparateChannels);
  process_->setStandardOutputFile(QProcess::nullDevice());
  process_->setProgram(linkProgram(model_.AppPath()));
  process_->setArguments(arguments);
  connect(process_.get(), &QProcess::readyReadStandardError, this, [this] { readReport(); });
  connect(process_.get(), &QProcess::finished, this,
          [this](int exitCode, QProcess::ExitStatus) { onFinished(exitCode); });
  connect(process_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) onFinished(-1);
  });
  partial_.clear();
  status_.started();
  runningFor_.start();
  process_->start();
  show();
}

void LinkSupervisor::onFinished(int exitCode) {
  if (ending_ || !process_) return;
  readReport();
  // Deleted later: this runs inside the process's own signal.
  process_.release()->deleteLater();
  if (runningFor_.isValid() && runningFor_.elapsed() >= kLinkSteadyMs) endsInARow_ = 0;
  const int delay = restartDelayMs(++endsInARow_);
  std::fprintf(stderr, "Vantrel: the simulator link ended (%d); starting it again in %d s\n",
               exitCode, delay / 1000);
  status_.ended(exitCode, delay);
  restartTimer_.start(delay);
  show();
}

void LinkSupervisor::readReport() {
  if (!process_) return;
  partial_ += process_->readAllStandardError();
  for (;;) {
    const int end = partial_.indexOf('\n');
    if (end < 0) break;
    const std::string line = partial_.left(std::min(end, kMaxLine)).toStdString();
    partial_.remove(0, end + 1);
    // The link's own failures go on to this program's standard error.
    if (line.rfind("vantrel-link: ", 0) == 0) std::fprintf(stderr, "%s\n", line.c_str());
    status_.line(line);
  }
  if (partial_.size() > kMaxLine) partial_.clear();
  show();
}

void LinkSupervisor::openFeedCounter() {
  // The feed is counted where the instruments read it: the group on the feed port, shared
  // with them.
  if (feed_) return;
  int port = 0;
  if (!tryStrToInt(model_.settings().FlightSimPort, port)) return;
  const QHostAddress group(q(model_.settings().MulticastGroup));
  if (port <= 0 || port > 65535 || !group.isMulticast()) return;
  feed_ = new QUdpSocket(this);
  if (!feed_->bind(QHostAddress::AnyIPv4, static_cast<quint16>(port),
                   QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint) ||
      !feed_->joinMulticastGroup(group)) {
    delete feed_;
    feed_ = nullptr;
    return;
  }
  connect(feed_, &QUdpSocket::readyRead, this, [this] { countFeed(); });
  rateTimer_.start();
}

void LinkSupervisor::countFeed() {
  for (int n = 0; feed_ && feed_->hasPendingDatagrams() && n < kMaxDatagramsPerRead; ++n) {
    feed_->receiveDatagram(0);
    ++feedCount_;
  }
  // What is left waits for the next readyRead or the next tick.
  if (feed_ && feed_->hasPendingDatagrams()) QTimer::singleShot(0, this, [this] { countFeed(); });
}

void LinkSupervisor::end() {
  ending_ = true;
  restartTimer_.stop();
  rateTimer_.stop();
  if (feed_) {
    feed_->close();
    delete feed_;
    feed_ = nullptr;
  }
  if (process_) {
    process_->disconnect(this);
    if (process_->state() != QProcess::NotRunning) {
      // The link ends its subscriptions on a terminate; Windows has no such request for a
      // console program, so it is killed there at once.
#ifdef _WIN32
      process_->kill();
#else
      process_->terminate();
      if (!process_->waitForFinished(2000)) process_->kill();
#endif
      process_->waitForFinished(1000);
    }
    process_.reset();
  }
  status_ = LinkStatus();
  show();
}

void LinkSupervisor::show() {
  if (model_.sbMain.size() < 2) return;
  const std::string text = status_.text();
  if (!model_.ShowLinkNote(text)) return;
  if (refresh_) refresh_();
}

}  // namespace vantrel::gui
