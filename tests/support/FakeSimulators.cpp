#include "support/FakeSimulators.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vantrel::test {

namespace {

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t get32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i)
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}

void putFloat(std::string& out, float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  put32(out, bits);
}

}  // namespace

// --- X-Plane -----------------------------------------------------------------------------

FakeXPlane::FakeXPlane(int port, bool beacon) {
  std::string error;
  UdpOptions o;
  o.Port = port;
  socket_ = openUdpSocket(o, error);
  if (!socket_) throw std::runtime_error("fake X-Plane: " + error);
  port_ = socket_->localPort();
  if (beacon) {
    beaconSocket_ = openUdpSocket(UdpOptions{}, error);
    if (!beaconSocket_) throw std::runtime_error("fake X-Plane beacon: " + error);
  }
  thread_ = std::thread([this] { run(); });
}

FakeXPlane::~FakeXPlane() {
  stop_ = true;
  thread_.join();
}

void FakeXPlane::setText(const std::string& dataref, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  texts_[dataref] = text;
}

void FakeXPlane::setValue(const std::string& dataref, float value) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_[dataref] = value;
}

void FakeXPlane::setSilent(bool silent) { silent_ = silent; }

void FakeXPlane::restart() {
  std::lock_guard<std::mutex> lock(mutex_);
  subscriptions_.clear();
  nextDue_.clear();
}

void FakeXPlane::sendToClient(const std::string& bytes) {
  std::string client;
  int port;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    client = client_;
    port = clientPort_;
  }
  if (!client.empty()) socket_->sendTo(client, port, bytes);
}

std::map<int, FakeXPlane::Subscription> FakeXPlane::subscriptions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return subscriptions_;
}

float FakeXPlane::valueOf(const std::string& dataref) const {
  // "name[i]": element i of a byte array, or a plain value kept under either name.
  const std::size_t open = dataref.find('[');
  if (open != std::string::npos && dataref.back() == ']') {
    const std::string base = dataref.substr(0, open);
    const std::size_t i = std::stoul(dataref.substr(open + 1));
    if (const auto t = texts_.find(base); t != texts_.end())
      return i < t->second.size() ? static_cast<unsigned char>(t->second[i]) : 0.0f;
    if (const auto v = values_.find(base); v != values_.end() && i == 0) return v->second;
  }
  const auto v = values_.find(dataref);
  return v == values_.end() ? 0.0f : v->second;
}

void FakeXPlane::take(const std::string& bytes, const std::string& from, int fromPort) {
  ++requests_;
  // "RREF\0", frequency, index, 400 bytes of name.
  if (bytes.size() != 413 || bytes.compare(0, 5, std::string("RREF\0", 5)) != 0) return;
  const int frequency = static_cast<int>(get32(bytes, 5));
  const int index = static_cast<int>(get32(bytes, 9));
  std::string name = bytes.substr(13);
  name.resize(std::strlen(name.c_str()));
  std::lock_guard<std::mutex> lock(mutex_);
  if (from != client_ || fromPort != clientPort_) {
    subscriptions_.clear();
    nextDue_.clear();
    client_ = from;
    clientPort_ = fromPort;
  }
  if (frequency <= 0) {
    subscriptions_.erase(index);
    nextDue_.erase(index);
  } else {
    subscriptions_[index] = {name, frequency};
    nextDue_.emplace(index, nowMs());
  }
}

void FakeXPlane::announce() {
  std::string b("BECN\0", 5);
  b += static_cast<char>(1);
  b += static_cast<char>(2);
  put32(b, 1);       // host: X-Plane
  put32(b, 120001);  // version
  put32(b, 1);       // role: master
  b += static_cast<char>(port_ & 0xFF);
  b += static_cast<char>((port_ >> 8) & 0xFF);
  b += std::string("fake-sim\0", 9);
  beaconSocket_->sendTo("239.255.1.1", 49707, b);
}

// Every subscription that is due, at its own rate, in packets of at most 100 pairs.
void FakeXPlane::sendDue(std::int64_t now) {
  std::string packet, client;
  int clientPort = 0;
  std::vector<std::string> packets;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    client = client_;
    clientPort = clientPort_;
    for (auto& [index, due] : nextDue_) {
      if (now < due) continue;
      const auto& s = subscriptions_[index];
      due = std::max(due + 1000 / s.Frequency, now - 1000);
      if (packet.empty()) packet = std::string("RREF,", 5);
      put32(packet, static_cast<std::uint32_t>(index));
      putFloat(packet, valueOf(s.Dataref));
      if ((packet.size() - 5) / 8 == 100) {
        packets.push_back(std::move(packet));
        packet.clear();
      }
    }
  }
  if (!packet.empty()) packets.push_back(std::move(packet));
  for (const auto& p : packets) {
    socket_->sendTo(client, clientPort, p);
    ++packets_;
  }
}

void FakeXPlane::run() {
  std::int64_t nextBeacon = 0;
  std::string bytes, from;
  while (!stop_) {
    int fromPort = 0;
    if (socket_->receive(bytes, 2048, 5, &from, &fromPort) == SocketWait::Data && !silent_)
      take(bytes, from, fromPort);
    const std::int64_t now = nowMs();
    if (silent_) continue;
    if (beaconSocket_ && now >= nextBeacon) {
      nextBeacon = now + 500;
      announce();
    }
    sendDue(now);
  }
}

// --- FlightGear --------------------------------------------------------------------------

FakeFlightGear::FakeFlightGear(int port) {
  std::string error;
  listener_ = listenTcp("0.0.0.0", port, error);
  if (!listener_) throw std::runtime_error("fake FlightGear: " + error);
  port_ = listener_->localPort();
  thread_ = std::thread([this] { run(); });
}

FakeFlightGear::~FakeFlightGear() {
  stop_ = true;
  thread_.join();
}

void FakeFlightGear::set(const std::string& path, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool changed = properties_[path] != value;
  properties_[path] = value;
  if (!changed) return;
  for (const auto& s : subscribed_)
    if (s == path) pending_ += path + "=" + value + "\r\n";
}

void FakeFlightGear::setSilent(bool silent) { silent_ = silent; }
void FakeFlightGear::setStalled(bool stalled) { stalled_ = stalled; }
void FakeFlightGear::setLoadingMs(int ms) { loadingMs_ = ms; }
void FakeFlightGear::dropConnection() { drop_ = true; }

const char* const FakeFlightGear::kTiedError = "Error:Tied properties cannot register listeners";

std::vector<std::string> FakeFlightGear::subscribed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return subscribed_;
}

namespace {

// The properties the real server keeps tied to the flight model: no listener on them.
bool isTied(const std::string& path) {
  static const char* const tied[] = {"/orientation/pitch-deg",
                                     "/orientation/roll-deg",
                                     "/orientation/heading-magnetic-deg",
                                     "/instrumentation/altimeter/setting-inhg",
                                     "/consumables/fuel/total-fuel-gal_us",
                                     "/controls/gear/brake-parking"};
  for (const char* t : tied)
    if (path == t) return true;
  return false;
}

std::string typeOf(const std::string& value) {
  if (value == "true" || value == "false") return "bool";
  char* end = nullptr;
  std::strtod(value.c_str(), &end);
  return !value.empty() && end && *end == '\0' ? "double" : "string";
}

}  // namespace

// The reply to one command line (with the lock held).
std::string FakeFlightGear::answer(const std::string& line) {
  const std::string prompt = dataMode_ ? "" : "/> ";
  if (line == "data") {
    dataMode_ = true;
    return {};
  }
  if (line.rfind("get ", 0) == 0) {
    ++gets_;
    const std::string path = line.substr(4);
    const auto p = properties_.find(path);
    if (dataMode_) return (p == properties_.end() ? "" : p->second) + "\r\n";
    if (p == properties_.end()) return path + " = '' (unknown)\r\n" + prompt;
    return path + " = '" + p->second + "' (" + typeOf(p->second) + ")\r\n" + prompt;
  }
  if (line.rfind("subscribe ", 0) == 0) {
    const std::string path = line.substr(10);
    if (isTied(path)) return line + "\r\n" + kTiedError + "\r\n" + prompt;
    subscribed_.push_back(path);
    return line + "\r\n" + prompt;
  }
  return line.empty() ? std::string() : "Error:unknown command\r\n" + prompt;
}

void FakeFlightGear::newConnection() {
  ++connections_;
  std::lock_guard<std::mutex> lock(mutex_);
  subscribed_.clear();
  pending_.clear();
  dataMode_ = false;
}

// The replies to every whole line of buffer, then the pushes due.
std::string FakeFlightGear::answerAll(std::string& buffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string reply;
  for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
    std::string line = buffer.substr(0, end);
    buffer.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    reply += answer(line);
  }
  reply += pending_;
  pending_.clear();
  return reply;
}

void FakeFlightGear::run() {
  std::unique_ptr<TcpStream> client;
  std::string buffer, chunk;
  std::int64_t answersFrom = 0;
  while (!stop_) {
    if (drop_.exchange(false)) client.reset();
    if (auto next = listener_->accept(client ? 0 : 10)) {
      client = std::move(next);
      buffer.clear();
      answersFrom = nowMs() + loadingMs_;
      newConnection();
    }
    if (!client) continue;
    const SocketWait w = client->receive(chunk, 4096, 5);
    if (w == SocketWait::Closed || w == SocketWait::Failed) {
      client.reset();
      continue;
    }
    if (silent_) {
      buffer.clear();
      continue;
    }
    if (w == SocketWait::Data) buffer += chunk;
    if (buffer.size() > 1 << 20) buffer.clear();
    if (stalled_ || nowMs() < answersFrom) continue;
    const std::string reply = answerAll(buffer);
    if (!reply.empty() && !client->send(reply, 1000).empty()) client.reset();
  }
}

}  // namespace vantrel::test
