#pragma once
// Stand-ins for the two simulators the link follows, over real sockets (run them only in a
// private network): X-Plane's UDP interface with its beacon, and FlightGear's property
// server. Each answers on a thread of its own until it is destroyed.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Sockets.h"

namespace vantrel::test {

class FakeXPlane {
 public:
  struct Subscription {
    std::string Dataref;
    int Frequency = 0;
  };
  // Listens on port (0: any); with beacon on, announces that port on the beacon group.
  explicit FakeXPlane(int port = 0, bool beacon = false);
  ~FakeXPlane();
  int port() const { return port_; }

  // A byte-array dataref ("sim/aircraft/view/acf_ICAO"), answered one character per element.
  void setText(const std::string& dataref, const std::string& text);
  void setValue(const std::string& dataref, float value);
  // Stops answering (and announcing) while on; requests that arrive meanwhile are lost.
  void setSilent(bool silent);
  // A restart: every subscription is forgotten.
  void restart();
  // Sends raw bytes from the simulator's port to the last client.
  void sendToClient(const std::string& bytes);

  // The subscriptions of the last client, by index.
  std::map<int, Subscription> subscriptions() const;
  int requestsReceived() const { return requests_; }
  int packetsSent() const { return packets_; }

 private:
  void run();
  void take(const std::string& bytes, const std::string& from, int fromPort);
  void announce();
  void sendDue(std::int64_t now);
  float valueOf(const std::string& dataref) const;

  std::unique_ptr<UdpSocket> socket_;
  std::unique_ptr<UdpSocket> beaconSocket_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> texts_;
  std::map<std::string, float> values_;
  std::map<int, Subscription> subscriptions_;
  std::map<int, std::int64_t> nextDue_;
  std::string client_;
  int clientPort_ = 0;
  std::atomic<bool> silent_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::atomic<int> packets_{0};
  std::thread thread_;
};

// Answers as the real property server does: in prompt mode "<path> = '<value>' (<type>)"
// followed by the prompt "/> ", a missing property as '' (unknown); after "data", the bare
// value. A subscribe is echoed; on a tied property it is refused with the real error line.
class FakeFlightGear {
 public:
  explicit FakeFlightGear(int port = 0);
  ~FakeFlightGear();
  int port() const { return port_; }
  // Sets a property; a subscribed connection is told "<path>=<value>".
  void set(const std::string& path, const std::string& value);
  // While silent, nothing is answered or pushed, and what is asked meanwhile is lost.
  void setSilent(bool silent);
  // While stalled (a loaded or stopped server), what is asked waits and is answered late.
  void setStalled(bool stalled);
  // Each new connection is accepted at once and answered only after ms (a server that loads).
  void setLoadingMs(int ms);
  // Ends the current connection.
  void dropConnection();
  int connections() const { return connections_; }
  int gets() const { return gets_; }
  std::vector<std::string> subscribed() const;

  static const char* const kTiedError;  // "Error:Tied properties cannot register listeners"

 private:
  void run();
  void newConnection();
  std::string answer(const std::string& line);
  std::string answerAll(std::string& buffer);

  std::unique_ptr<TcpListener> listener_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> properties_;
  std::vector<std::string> subscribed_;
  std::string pending_;  // pushes not yet written
  bool dataMode_ = false;
  std::atomic<bool> silent_{false};
  std::atomic<bool> stalled_{false};
  std::atomic<int> loadingMs_{0};
  std::atomic<bool> drop_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> gets_{0};
  std::thread thread_;
};

}  // namespace vantrel::test
