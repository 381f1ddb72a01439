#pragma once
// The remote page of one PC and its part in the cockpit roster: announces this PC on the
// group (roster port) when its state changes and every 2 s, keeps the other PCs as heard,
// and serves the page. This PC's state is read on the user-interface thread, which owns
// it; commands go out as command datagrams on the group and come back to every listener,
// this PC's included, like any datagram.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "remote/Cockpit.h"
#include "remote/PageServer.h"

namespace vantrel {

class Platform;
class Ui;
class UdpSocket;

struct RemoteConfig {
  std::string Computer;    // this PC's name
  std::string Version;     // the program's version
  std::string Group;       // the multicast group of the command datagrams
  int ListenPort = 48000;  // the command listener's port, where commands are sent
  int RosterPort = kRosterPort;
  PageConfig Page;  // Address empty: no page, only the roster
};

class RemoteService {
 public:
  // Runs on the user-interface thread; this PC's state now (Computer, Version and Page are
  // filled in by the service).
  using ReadState = std::function<PcState()>;

  RemoteService(Platform& platform, Ui& ui);
  ~RemoteService();
  RemoteService(const RemoteService&) = delete;
  RemoteService& operator=(const RemoteService&) = delete;

  // Starts the roster and the page. Empty when both run, else why the page or the roster
  // cannot: what runs keeps running.
  std::string start(const RemoteConfig& config, ReadState readState);
  // Ends both within a second. Nothing when stopped.
  void stop();
  bool active() const { return thread_.joinable(); }
  const std::shared_ptr<Cockpit>& cockpit() const { return cockpit_; }

  static constexpr int kAnnounceEveryMs = 2000;
  static constexpr int kReadStateEveryMs = 400;

 private:
  struct Reader;
  void run();

  Platform& platform_;
  Ui& ui_;
  RemoteConfig config_;
  std::shared_ptr<Cockpit> cockpit_;
  std::shared_ptr<Reader> reader_;
  std::unique_ptr<UdpSocket> socket_;
  std::unique_ptr<PageServer> page_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace vantrel
