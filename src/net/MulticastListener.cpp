#include "net/MulticastListener.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>

#include "platform/Error.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/Ui.h"

namespace vantrel {

const char* const kInvalidGroupMessage =
    "The supplied IP address is not a valid multicast address.";

// The hand-over between the two threads. The listener thread adds datagrams to the waiting
// queue and asks for one wake of the user-interface thread at a time; that thread takes
// them out in order. At most kMaxWaiting datagrams wait (a busy interface or an open
// dialog must not let a flood grow memory): when the queue is full the oldest waiting
// datagram is dropped, and what is kept stays in arrival order.
struct MulticastListener::Delivery {
  Handler handler;
  MayHandle mayHandle;
  KillWaiting killWaiting;
  std::atomic<bool> live{true};

  std::mutex mutex;
  std::deque<std::vector<CommandItem>> waiting;  // guarded by mutex
  bool wakeAsked = false;                        // guarded by mutex
  std::size_t dropped = 0;                       // guarded by mutex

  bool handling = false;  // user-interface thread only

  // Listener thread. True when the user-interface thread must be woken.
  bool offer(std::vector<CommandItem> items) {
    std::lock_guard<std::mutex> lock(mutex);
    if (waiting.size() >= kMaxWaiting) {
      waiting.pop_front();
      ++dropped;
    }
    waiting.push_back(std::move(items));
    if (wakeAsked) return false;
    wakeAsked = true;
    return true;
  }

  // User-interface thread, for each wake.
  void wake() {
    bool kill = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      wakeAsked = false;
      for (const auto& items : waiting)
        for (const CommandItem& item : items)
          kill = kill || (item.Kind == "PNL" && item.Value == "Kill");
    }
    if (kill && killWaiting && mayHandle && !mayHandle()) killWaiting();
    drain();
  }

  // A command may open a dialog whose event loop wakes this again while the first
  // datagram is still being handled: the next one waits its turn, so datagrams never
  // interleave.
  void drain() {
    if (handling) return;
    handling = true;
    while (live && (!mayHandle || mayHandle())) {
      std::vector<CommandItem> next;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (waiting.empty()) break;
        next = std::move(waiting.front());
        waiting.pop_front();
      }
      try {
        handler(next);
      } catch (...) {
        // The handler reports its own failures; nothing may stop the hand-over.
      }
    }
    if (!live) {
      std::lock_guard<std::mutex> lock(mutex);
      waiting.clear();
    }
    handling = false;
  }
};

MulticastListener::MulticastListener(Platform& platform, Ui& ui) : platform_(platform), ui_(ui) {}

MulticastListener::~MulticastListener() { stop(); }

void MulticastListener::start(const std::string& group, const std::string& portText,
                              Handler handler, MayHandle mayHandle, KillWaiting killWaiting) {
  if (active()) stop();
  failure_.clear();
  if (!isMulticastGroup(group)) throw Error(kInvalidGroupMessage);
  const int port = strToInt(portText);
  receiver_ = platform_.openMulticastReceiver(group, port, static_cast<int>(kDatagramBufferSize));
  if (!receiver_) {
    const std::string why = platform_.multicastFailure();
    failure_ = "cannot listen on UDP port " + std::to_string(port) + " (group " + group + ")" +
               (why.empty() ? std::string() : ": " + why);
    return;
  }
  delivery_ = std::make_shared<Delivery>();
  delivery_->handler = std::move(handler);
  delivery_->mayHandle = std::move(mayHandle);
  delivery_->killWaiting = std::move(killWaiting);
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
}

void MulticastListener::resume() {
  // A datagram handled here may end the program, whose close stops the listener and lets
  // go of delivery_: the drain keeps its own hold on the state it works on.
  const std::shared_ptr<Delivery> delivery = delivery_;
  if (delivery && delivery->live) delivery->drain();
}

std::size_t MulticastListener::droppedCount() const {
  if (!delivery_) return 0;
  std::lock_guard<std::mutex> lock(delivery_->mutex);
  return delivery_->dropped;
}

void MulticastListener::stop() {
  if (!thread_.joinable()) return;
  delivery_->live = false;
  stopping_ = true;
  receiver_->interrupt();
  thread_.join();
  receiver_->leaveGroup();
  receiver_.reset();
  delivery_.reset();
}

void MulticastListener::run() {
  std::string bytes;
  while (!stopping_) {
    switch (receiver_->receive(bytes, kWaitMs)) {
      case MulticastReceiver::Wait::Datagram: {
        std::vector<CommandItem> items = parseDatagram(bytes);
        selectAddressed(items, computer_);
        // Items of another kind do nothing; they are not kept waiting.
        std::erase_if(items, [](const CommandItem& item) { return item.Kind != "PNL"; });
        if (items.empty()) break;
        if (killHeard_ && std::any_of(items.begin(), items.end(),
                                      [](const CommandItem& item) { return item.Value == "Kill"; }))
          killHeard_();
        if (!delivery_->offer(std::move(items))) break;
        // The work holds the delivery state itself, so it is safe to run after a stop.
        ui_.runOnUiThread([delivery = delivery_] {
          if (delivery->live) delivery->wake();
        });
        break;
      }
      case MulticastReceiver::Wait::Interrupted:
        return;
      case MulticastReceiver::Wait::Failed:
        // A socket error that does not clear must not spin the thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        break;
      case MulticastReceiver::Wait::Timeout:
      case MulticastReceiver::Wait::Discarded:
        break;
    }
  }
}

}  // namespace vantrel
