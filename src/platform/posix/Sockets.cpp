// Plain IPv4 sockets of POSIX hosts, for the simulator link.
#include "platform/Sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace vantrel {

namespace {

std::string lastError() { return std::strerror(errno); }

bool toAddress(const std::string& text, in_addr& address) {
  return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

sockaddr_in endpoint(in_addr address, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr = address;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  return a;
}

int boundPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

// Waits at most timeoutMs for events on fd; false on timeout.
bool waitFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  int n;
  do {
    n = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

std::string addressText(in_addr a) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

// The address a datagram was sent to, from its IP_PKTINFO; empty when not told.
std::string destination(msghdr& m) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
    in_pktinfo info{};
    std::memcpy(&info, CMSG_DATA(c), sizeof info);
    return addressText(info.ipi_addr);
  }
  return {};
}

class PosixUdpSocket : public UdpSocket {
 public:
  explicit PosixUdpSocket(int fd) : fd_(fd) {}
  ~PosixUdpSocket() override { ::close(fd_); }

  std::string sendTo(const std::string& address, int port, const std::string& bytes) override {
    in_addr to{};
    if (!toAddress(address, to)) return "'" + address + "' is not an IPv4 address";
    if (port < 1 || port > 65535) return "port " + std::to_string(port) + " is out of range";
    const sockaddr_in a = endpoint(to, port);
    const ssize_t sent = ::sendto(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT,
                                  reinterpret_cast<const sockaddr*>(&a), sizeof a);
    if (sent < 0) return lastError();
    if (static_cast<std::size_t>(sent) != bytes.size()) return "the datagram was sent only in part";
    return {};
  }

  SocketWait receive(std::string& bytes, std::size_t maxBytes, int timeoutMs,
                     std::string* fromAddress, int* fromPort, bool* truncated,
                     std::string* toAddress) override {
    if (!waitFor(fd_, POLLIN, timeoutMs)) return SocketWait::Timeout;
    if (buffer_.size() < maxBytes) buffer_.resize(maxBytes);
    sockaddr_in from{};
    iovec io{buffer_.data(), maxBytes};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    msghdr m{};
    m.msg_name = &from;
    m.msg_namelen = sizeof from;
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    // MSG_TRUNC reports the whole length, so a cut datagram is told apart.
    const ssize_t got = ::recvmsg(fd_, &m, MSG_TRUNC | MSG_DONTWAIT);
    if (got < 0)
      return errno == EAGAIN || errno == EINTR || errno == ECONNREFUSED ? SocketWait::Timeout
                                                                        : SocketWait::Failed;
    const std::size_t kept = std::min(static_cast<std::size_t>(got), maxBytes);
    bytes.assign(buffer_.data(), kept);
    if (truncated) *truncated = static_cast<std::size_t>(got) > maxBytes;
    if (fromAddress) *fromAddress = addressText(from.sin_addr);
    if (fromPort) *fromPort = ntohs(from.sin_port);
    if (toAddress) *toAddress = destination(m);
    return SocketWait::Data;
  }

  int localPort() const override { return boundPort(fd_); }

 private:
  int fd_;
  std::vector<char> buffer_;
};

class PosixTcpStream : public TcpStream {
 public:
  explicit PosixTcpStream(int fd) : fd_(fd) {}
  ~PosixTcpStream() override { ::close(fd_); }

  std::string send(const std::string& bytes, int timeoutMs) override {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0 || !waitFor(fd_, POLLOUT, static_cast<int>(left))) return "timed out";
      const ssize_t n =
          ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        return lastError();
      }
      done += static_cast<std::size_t>(n);
    }
    return {};
  }

  SocketWait receive(std::string& bytes, std::size_t maxBytes, int timeoutMs) override {
    if (!waitFor(fd_, POLLIN, timeoutMs)) return SocketWait::Timeout;
    bytes.resize(maxBytes);
    const ssize_t n = ::recv(fd_, bytes.data(), maxBytes, MSG_DONTWAIT);
    if (n == 0) {
      bytes.clear();
      return SocketWait::Closed;
    }
    if (n < 0) {
      bytes.clear();
      return errno == EAGAIN || errno == EINTR ? SocketWait::Timeout : SocketWait::Closed;
    }
    bytes.resize(static_cast<std::size_t>(n));
    return SocketWait::Data;
  }

 private:
  int fd_;
};

class PosixTcpListener : public TcpListener {
 public:
  explicit PosixTcpListener(int fd) : fd_(fd) {}
  ~PosixTcpListener() override { ::close(fd_); }

  std::unique_ptr<TcpStream> accept(int timeoutMs) override {
    if (!waitFor(fd_, POLLIN, timeoutMs)) return nullptr;
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixTcpStream>(fd);
  }

  int localPort() const override { return boundPort(fd_); }

 private:
  int fd_;
};

}  // namespace

std::string hostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

bool isIPv4Address(const std::string& text) {
  in_addr a{};
  return toAddress(text, a);
}

std::optional<std::string> resolveIPv4(const std::string& host) {
  if (isIPv4Address(host)) return host;
  if (host.empty() || host.size() > 253) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
    return std::nullopt;
  char text[INET_ADDRSTRLEN] = {};
  const auto* a = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
  ::freeaddrinfo(found);
  return std::string(text);
}

std::unique_ptr<UdpSocket> openUdpSocket(const UdpOptions& o, std::string& error) {
  in_addr bindAddress{};
  bindAddress.s_addr = htonl(INADDR_ANY);
  if (!o.BindAddress.empty() && !toAddress(o.BindAddress, bindAddress)) {
    error = "'" + o.BindAddress + "' is not an IPv4 address";
    return nullptr;
  }
  if (o.Port < 0 || o.Port > 65535) {
    error = "port " + std::to_string(o.Port) + " is out of range";
    return nullptr;
  }
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) {
    error = lastError();
    return nullptr;
  }
  auto fail = [&](const std::string& what) -> std::unique_ptr<UdpSocket> {
    error = what;
    ::close(fd);
    return nullptr;
  };
  const int reuse = o.ReuseAddress ? 1 : 0;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  const int pktinfo = 1;
  if (o.ReportDestination &&
      ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &pktinfo, sizeof pktinfo) != 0)
    return fail("cannot learn where datagrams were sent: " + lastError());
  const sockaddr_in local = endpoint(bindAddress, o.Port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
    return fail("cannot bind port " + std::to_string(o.Port) + ": " + lastError());
  if (!o.JoinGroup.empty()) {
    ip_mreq m{};
    m.imr_interface.s_addr = htonl(INADDR_ANY);
    if (!toAddress(o.JoinGroup, m.imr_multiaddr) ||
        (!o.JoinInterface.empty() && !toAddress(o.JoinInterface, m.imr_interface)))
      return fail("'" + o.JoinGroup + "' on '" + o.JoinInterface + "' cannot be joined");
    if (::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0)
      return fail("cannot join " + o.JoinGroup + ": " + lastError());
  }
  const unsigned char ttl = static_cast<unsigned char>(o.MulticastTtl < 0     ? 0
                                                       : o.MulticastTtl > 255 ? 255
                                                                              : o.MulticastTtl);
  const unsigned char loop = 1;
  ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
  if (!o.MulticastInterface.empty()) {
    in_addr out{};
    if (!toAddress(o.MulticastInterface, out) ||
        ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof out) != 0)
      return fail("cannot send from " + o.MulticastInterface + ": " + lastError());
  }
  return std::make_unique<PosixUdpSocket>(fd);
}

std::unique_ptr<TcpStream> connectTcp(const std::string& address, int port, int timeoutMs,
                                      std::string& error) {
  in_addr to{};
  if (!toAddress(address, to) || port < 1 || port > 65535) {
    error = "'" + address + ":" + std::to_string(port) + "' is not an IPv4 address and port";
    return nullptr;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error = lastError();
    return nullptr;
  }
  const sockaddr_in a = endpoint(to, port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    if (errno != EINPROGRESS) {
      error = lastError();
      ::close(fd);
      return nullptr;
    }
    int problem = 0;
    socklen_t len = sizeof problem;
    if (!waitFor(fd, POLLOUT, timeoutMs)) {
      error = "no answer";
      ::close(fd);
      return nullptr;
    }
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &problem, &len);
    if (problem != 0) {
      error = std::strerror(problem);
      ::close(fd);
      return nullptr;
    }
  }
  return std::make_unique<PosixTcpStream>(fd);
}

std::unique_ptr<TcpListener> listenTcp(const std::string& address, int port, std::string& error) {
  in_addr at{};
  if (!toAddress(address, at) || port < 0 || port > 65535) {
    error = "'" + address + "' is not an IPv4 address";
    return nullptr;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = lastError();
    return nullptr;
  }
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in a = endpoint(at, port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
    error = lastError();
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixTcpListener>(fd);
}

}  // namespace vantrel
