#pragma once
// The multicast command listener: a thread of its own receives the datagrams, splits them
// into items and hands each datagram to the user-interface thread, one after another in
// arrival order. At most kMaxWaiting datagrams wait for that thread; beyond that the
// oldest waiting one is dropped.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/Datagram.h"

namespace vantrel {

class MulticastReceiver;
class Platform;
class Ui;

class MulticastListener {
 public:
  // Runs on the user-interface thread with the items of one datagram.
  using Handler = std::function<void(const std::vector<CommandItem>&)>;
  // Asked on the user-interface thread before a datagram is handled: false while the user
  // is in the middle of a command (a dialog's event loop hands datagrams over too), so the
  // datagram waits until resume().
  using MayHandle = std::function<bool()>;
  // Called on the user-interface thread when a Kill has to wait (mayHandle said no): the
  // program ends on a Kill, so whatever keeps it waiting is to be given up.
  using KillWaiting = std::function<void()>;

  MulticastListener(Platform& platform, Ui& ui);
  ~MulticastListener();
  MulticastListener(const MulticastListener&) = delete;
  MulticastListener& operator=(const MulticastListener&) = delete;

  // Validates the group ("The supplied IP address is not a valid multicast address.") and
  // converts the port ("'%s' is not a valid integer value"); both throw and leave the
  // listener inactive. A socket that cannot be opened, bound or joined is not reported:
  // the listener stays inactive and receives nothing.
  void start(const std::string& group, const std::string& portText, Handler handler,
             MayHandle mayHandle = {}, KillWaiting killWaiting = {});
  // The computer's name: items addressed to it ("PNL@<name>") are handled as "PNL" items,
  // those addressed to another computer are ignored. Set before start.
  void setComputerName(std::string name) { computer_ = std::move(name); }
  // Called on the listener's own thread as soon as a datagram holding a Kill for this
  // computer arrives, before the user-interface thread sees it: for a program whose
  // start-up work runs before its message loop. Set before start.
  void setKillHeard(std::function<void()> killHeard) { killHeard_ = std::move(killHeard); }
  // On the user-interface thread: handles the datagrams that had to wait, in order.
  void resume();
  // Ends the thread (at once, at the latest after one wait of 1000 ms), leaves the group
  // and closes the socket. Datagrams handed over but not handled yet are dropped. Never
  // waits for the user-interface thread. Nothing when inactive.
  void stop();
  bool active() const { return thread_.joinable(); }
  // After a start that left the listener inactive: why, naming the port, for the status
  // line and standard error ("cannot listen on UDP port 48000: the port is in use by
  // another program"). Empty otherwise.
  const std::string& failure() const { return failure_; }
  // Datagrams dropped because kMaxWaiting were already waiting (since the last start).
  std::size_t droppedCount() const;

  static constexpr int kWaitMs = 1000;
  static constexpr std::size_t kMaxWaiting = 64;

 private:
  struct Delivery;
  void run();

  Platform& platform_;
  Ui& ui_;
  std::unique_ptr<MulticastReceiver> receiver_;
  std::shared_ptr<Delivery> delivery_;
  std::atomic<bool> stopping_{false};
  std::string failure_;
  std::string computer_;
  std::function<void()> killHeard_;
  std::thread thread_;
};

// "The supplied IP address is not a valid multicast address."
extern const char* const kInvalidGroupMessage;

}  // namespace vantrel
