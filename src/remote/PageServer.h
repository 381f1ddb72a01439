#pragma once
// The page and its HTTP interface, served by the program itself on one address and port.
// A session comes only from the PIN; a command needs the session and its CSRF token; the
// Host of every request must name this machine with the port (a page of another site
// cannot reach it through a name that points here). Bodies, headers, connections and
// pushed-state streams are bounded.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "remote/Cockpit.h"

namespace vantrel {

struct PageConfig {
  std::string Address;  // dotted IPv4 to serve on
  int Port = 48080;
  std::string Pin;  // six digits
  // Host names besides Address that requests may carry (this computer's name).
  std::vector<std::string> HostNames;
};

class PageServer {
 public:
  // Sends one datagram text to the cockpit's group and listen port; empty when sent, else
  // the reason.
  using SendDatagram = std::function<std::string(const std::string& text)>;

  PageServer(std::shared_ptr<Cockpit> cockpit, SendDatagram send);
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  // Opens the port and serves from a thread of its own. Empty when serving, else why the
  // port cannot be opened.
  std::string start(const PageConfig& config);
  void stop();
  bool serving() const;

  // Limits, also what the tests push against.
  static constexpr std::size_t kMaxBody = 4096;
  static constexpr std::size_t kMaxHeaderBytes = 8192;
  static constexpr std::size_t kMaxHeaders = 48;
  static constexpr int kWorkers = 24;
  static constexpr int kMaxStreams = 8;
  static constexpr int kMaxWrongPins = 5;  // a minute, from one address
  static constexpr std::size_t kMaxSessions = 32;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The page itself: one self-contained document.
extern const char* const kRemotePage;

}  // namespace vantrel
