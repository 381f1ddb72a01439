#include "remote/RemoteService.h"

#include <chrono>

#include "platform/Paths.h"
#include "platform/Platform.h"
#include "platform/Sockets.h"

namespace vantrel {

namespace {

// The roster keeps real time whatever clock the program is given: its pauses, its pace
// and the age of what it heard are those of the network.
std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

RemoteService::RemoteService(Platform& platform) : platform_(platform) {}

RemoteService::~RemoteService() { stop(); }

std::string RemoteService::start(const RemoteConfig& config, ListPanels listPanels) {
  stop();
  config_ = config;
  listPanels_ = std::move(listPanels);
  cockpit_ = std::make_shared<Cockpit>(config.Computer);
  announced_ = {};
  everAnnounced_ = false;
  everListed_ = false;

  std::string problem;
  std::string page;
  if (!config.Page.Address.empty()) {
    page_ = std::make_unique<PageServer>(cockpit_, [this](const std::string& text) {
      return platform_.sendMulticast(config_.Group, config_.ListenPort, text);
    });
    problem = page_->start(config.Page);
    if (problem.empty())
      page = "http://" + config.Page.Address + ":" + std::to_string(config.Page.Port);
    else
      page_.reset();
  }
  cockpit_->editLocal([&](PcState& s) {
    s.Computer = config.Computer;
    s.Version = config.Version;
    s.Page = page;
  });

  UdpOptions options;
  options.Port = config.RosterPort;
  options.ReuseAddress = true;  // every Vantrel of this computer hears the roster
  options.JoinGroup = config.Group;
  std::string error;
  socket_ = platform_.openUdp(options, error);
  if (!socket_) {
    const std::string roster = "the cockpit roster cannot be joined: " + error;
    problem = problem.empty() ? roster : problem + "; " + roster;
  }
  // Without a socket and a page there is nothing to do, and no thread.
  if (socket_ || page_) {
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
  }
  return problem;
}

void RemoteService::stop() {
  if (cockpit_) cockpit_->close();
  if (page_) page_->stop();
  page_.reset();
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  socket_.reset();
}

void RemoteService::publish(const PcState& state) {
  if (!cockpit_) return;
  cockpit_->editLocal([&](PcState& s) {
    s.Panel = state.Panel;
    s.Running = state.Running;
    s.InstrumentsRunning = state.InstrumentsRunning;
    s.InstrumentsExpected = state.InstrumentsExpected;
  });
}

void RemoteService::run() {
  while (!stopping_) {
    const std::int64_t now = steadyMs();
    listPanelsIfChanged(now);
    announceIfDue(now);
    cockpit_->expire(now);
    if (socket_)
      receiveSome();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void RemoteService::listPanelsIfChanged(std::int64_t now) {
  if (!listPanels_ || (everListed_ && now - lookedAtPanels_ < kLookAtPanelsEveryMs)) return;
  lookedAtPanels_ = now;
  std::error_code ec;
  const auto stamp = std::filesystem::last_write_time(fsPath(config_.PanelFolder), ec);
  const bool same = !ec && stamp == panelStamp_;
  if (everListed_ && same && now - listedPanels_ < kListPanelsEveryMs) return;
  panelStamp_ = ec ? std::filesystem::file_time_type{} : stamp;
  listedPanels_ = now;
  everListed_ = true;
  std::vector<std::string> names;
  try {
    names = listPanels_();
  } catch (...) {
    panelStamp_ = {};  // the folder is being changed: looked at again in a moment
    return;
  }
  cockpit_->editLocal([&](PcState& s) { s.Panels = std::move(names); });
}

void RemoteService::announceIfDue(std::int64_t now) {
  if (!socket_) return;
  const PcState local = cockpit_->view().local;
  const bool changed = !(local == announced_) && now - lastAnnounce_ >= kMinAnnounceGapMs;
  if (everAnnounced_ && !changed && now - lastAnnounce_ < kAnnounceEveryMs) return;
  socket_->sendTo(config_.Group, config_.RosterPort, encodeAnnouncement(local));
  lastAnnounce_ = now;
  everAnnounced_ = true;
  announced_ = local;
}

void RemoteService::receiveSome() {
  std::string bytes;
  // At most a bounded number of datagrams between two looks at the clock.
  for (int i = 0; i < 64 && !stopping_; ++i) {
    bool truncated = false;
    const SocketWait w = socket_->receive(bytes, kMaxAnnouncement + 1, i == 0 ? 100 : 0, nullptr,
                                          nullptr, &truncated);
    if (w != SocketWait::Data) {
      if (w == SocketWait::Failed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return;
    }
    if (truncated) continue;
    if (auto state = decodeAnnouncement(bytes)) cockpit_->heard(*state, steadyMs());
  }
}

}  // namespace vantrel
