#include "remote/RemoteService.h"

#include <chrono>

#include "platform/Platform.h"
#include "platform/Sockets.h"
#include "platform/Ui.h"

namespace vantrel {

// The hand-over of this PC's state from the user-interface thread: the roster thread asks
// for a reading at most once at a time; the work holds this state itself, so it is safe to
// run after a stop.
struct RemoteService::Reader {
  ReadState read;
  std::shared_ptr<Cockpit> cockpit;
  PcState fixed;  // Computer, Version, Page
  std::atomic<bool> live{true};
  std::atomic<bool> asked{false};

  void readNow() {
    asked = false;
    if (!live) return;
    PcState s;
    try {
      s = read();
    } catch (...) {
      return;
    }
    s.Computer = fixed.Computer;
    s.Version = fixed.Version;
    s.Page = fixed.Page;
    cockpit->setLocal(s);
  }
};

RemoteService::RemoteService(Platform& platform, Ui& ui) : platform_(platform), ui_(ui) {}

RemoteService::~RemoteService() { stop(); }

std::string RemoteService::start(const RemoteConfig& config, ReadState readState) {
  stop();
  config_ = config;
  cockpit_ = std::make_shared<Cockpit>(config.Computer);
  reader_ = std::make_shared<Reader>();
  reader_->read = std::move(readState);
  reader_->cockpit = cockpit_;
  reader_->fixed.Computer = config.Computer;
  reader_->fixed.Version = config.Version;

  std::string problem;
  if (!config.Page.Address.empty()) {
    page_ = std::make_unique<PageServer>(cockpit_, [this](const std::string& text) {
      return platform_.sendMulticast(config_.Group, config_.ListenPort, text);
    });
    problem = page_->start(config.Page);
    if (problem.empty())
      reader_->fixed.Page =
          "http://" + config.Page.Address + ":" + std::to_string(config.Page.Port);
    else
      page_.reset();
  }
  // The state as it is now, before anything is announced or served.
  reader_->readNow();

  UdpOptions options;
  options.Port = config.RosterPort;
  options.ReuseAddress = true;  // every Vantrel of this computer hears the roster
  options.JoinGroup = config.Group;
  std::string error;
  socket_ = openUdpSocket(options, error);
  if (!socket_) {
    const std::string roster = "the cockpit roster cannot be joined: " + error;
    problem = problem.empty() ? roster : problem + "; " + roster;
  }
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
  return problem;
}

void RemoteService::stop() {
  if (reader_) reader_->live = false;
  if (cockpit_) cockpit_->close();
  if (page_) page_->stop();
  page_.reset();
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  socket_.reset();
}

void RemoteService::run() {
  std::int64_t lastAnnounce = -kAnnounceEveryMs;
  std::int64_t lastRead = 0;
  PcState announced;
  std::string bytes;
  while (!stopping_) {
    const std::int64_t now = platform_.nowMs();
    if (now - lastRead >= kReadStateEveryMs && !reader_->asked.exchange(true)) {
      lastRead = now;
      ui_.runOnUiThread([reader = reader_] { reader->readNow(); });
    }
    const Cockpit::View v = cockpit_->view();
    // A change goes out at once, but never more than five times a second.
    const bool changed = !(v.local == announced) && now - lastAnnounce >= 200;
    if (socket_ && (changed || now - lastAnnounce >= kAnnounceEveryMs)) {
      socket_->sendTo(config_.Group, config_.RosterPort, encodeAnnouncement(v.local));
      lastAnnounce = now;
      announced = v.local;
    }
    cockpit_->expire(now);
    // The roster thread's own pauses are real ones, whatever clock the program is given:
    // it must never spin.
    if (!socket_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    // At most a bounded number of datagrams between two looks at the clock.
    for (int i = 0; i < 64 && !stopping_; ++i) {
      bool truncated = false;
      const SocketWait w = socket_->receive(bytes, kMaxAnnouncement + 1, i == 0 ? 100 : 0, nullptr,
                                            nullptr, &truncated);
      if (w != SocketWait::Data) {
        if (w == SocketWait::Failed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        break;
      }
      if (truncated) continue;
      if (auto state = decodeAnnouncement(bytes)) cockpit_->heard(*state, platform_.nowMs());
    }
  }
}

}  // namespace vantrel
