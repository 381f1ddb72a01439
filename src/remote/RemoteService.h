#pragma once
// This PC's part in the cockpit roster, and its remote page when that is on. Every running
// program announces itself on the group (roster port) when its state changes and every
// 2 s, and keeps the other PCs as heard; the page is served only when asked for.
//
// The user-interface thread owns this PC's state: it hands a copy over (publish) after
// each piece of its own work, and the roster thread announces from that copy. Nothing is
// ever posted to the user-interface thread. Commands go out as command datagrams on the
// group and come back to every listener, this PC's included, like any datagram.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "remote/Cockpit.h"
#include "remote/PageServer.h"

namespace vantrel {

class Platform;
class UdpSocket;

struct RemoteConfig {
  std::string Computer;    // this PC's name
  std::string Version;     // the program's version
  std::string Group;       // the multicast group of the command datagrams
  int ListenPort = 48000;  // the command listener's port, where commands are sent
  int RosterPort = kRosterPort;
  PageConfig Page;  // Address empty: no page, only the roster
  // The folder of the panels: their names are listed again when it changes.
  std::string PanelFolder;
};

class RemoteService {
 public:
  // This PC's panel names; runs on the roster thread.
  using ListPanels = std::function<std::vector<std::string>()>;

  explicit RemoteService(Platform& platform);
  ~RemoteService();
  RemoteService(const RemoteService&) = delete;
  RemoteService& operator=(const RemoteService&) = delete;

  // Joins the roster and serves the page when config asks for one. Empty when both run as
  // asked, else why the page or the roster cannot: what runs keeps running.
  std::string start(const RemoteConfig& config, ListPanels listPanels);
  // Ends both within a second. Nothing when stopped.
  void stop();
  // Whether the roster or the page runs.
  bool active() const { return thread_.joinable(); }
  bool pageServing() const { return page_ != nullptr; }
  // This PC's panel, running state and instrument counts as they are now (the other fields
  // are the service's own). Cheap: a change is announced by the roster thread.
  void publish(const PcState& state);
  const std::shared_ptr<Cockpit>& cockpit() const { return cockpit_; }

  static constexpr int kAnnounceEveryMs = 2000;
  // A change goes out at once, but never more often than this.
  static constexpr int kMinAnnounceGapMs = 200;
  // The panel folder is looked at this often, and listed again when it changed (and at
  // least every kListPanelsEveryMs, for file systems with coarse times).
  static constexpr int kLookAtPanelsEveryMs = 1000;
  static constexpr int kListPanelsEveryMs = 10000;

 private:
  void run();
  void announceIfDue(std::int64_t now);
  void listPanelsIfChanged(std::int64_t now);
  void receiveSome();

  Platform& platform_;
  RemoteConfig config_;
  ListPanels listPanels_;
  std::shared_ptr<Cockpit> cockpit_;
  std::unique_ptr<UdpSocket> socket_;
  std::unique_ptr<PageServer> page_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  // The roster thread's own.
  PcState announced_;
  std::int64_t lastAnnounce_ = 0;
  bool everAnnounced_ = false;
  std::int64_t lookedAtPanels_ = 0;
  std::int64_t listedPanels_ = 0;
  bool everListed_ = false;
  std::filesystem::file_time_type panelStamp_{};
};

}  // namespace vantrel
