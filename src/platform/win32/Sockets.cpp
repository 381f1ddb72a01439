// Plain IPv4 sockets of Windows (Winsock), for the simulator link.
#include "platform/Sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace vantrel {

namespace {

// Winsock is started once for the life of the program.
bool winsockReady() {
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

std::string lastError() { return "socket error " + std::to_string(WSAGetLastError()); }

bool toAddress(const std::string& text, in_addr& address) {
  return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

sockaddr_in endpoint(in_addr address, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr = address;
  a.sin_port = htons(static_cast<u_short>(port));
  return a;
}

int boundPort(SOCKET s) {
  sockaddr_in a{};
  int len = sizeof a;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

bool waitFor(SOCKET s, short events, int timeoutMs) {
  WSAPOLLFD p{};
  p.fd = s;
  p.events = events;
  return WSAPoll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs) > 0;
}

std::string addressText(in_addr a) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

void setNonBlocking(SOCKET s) {
  u_long on = 1;
  ioctlsocket(s, FIONBIO, &on);
}

class Win32UdpSocket : public UdpSocket {
 public:
  explicit Win32UdpSocket(SOCKET s) : s_(s) {
    // WSARecvMsg tells where a datagram was sent; it is found through the socket.
    GUID id = WSAID_WSARECVMSG;
    DWORD size = 0;
    if (WSAIoctl(s_, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &recvMsg_, sizeof recvMsg_,
                 &size, nullptr, nullptr) != 0)
      recvMsg_ = nullptr;
  }
  ~Win32UdpSocket() override { closesocket(s_); }

  std::string sendTo(const std::string& address, int port, const std::string& bytes) override {
    in_addr to{};
    if (!toAddress(address, to)) return "'" + address + "' is not an IPv4 address";
    if (port < 1 || port > 65535) return "port " + std::to_string(port) + " is out of range";
    const sockaddr_in a = endpoint(to, port);
    const int sent = sendto(s_, bytes.data(), static_cast<int>(bytes.size()), 0,
                            reinterpret_cast<const sockaddr*>(&a), sizeof a);
    if (sent == SOCKET_ERROR) return lastError();
    if (static_cast<std::size_t>(sent) != bytes.size()) return "the datagram was sent only in part";
    return {};
  }

  SocketWait receive(std::string& bytes, std::size_t maxBytes, int timeoutMs,
                     std::string* fromAddress, int* fromPort, bool* truncated,
                     std::string* toAddress) override {
    if (!waitFor(s_, POLLRDNORM, timeoutMs)) return SocketWait::Timeout;
    if (buffer_.size() < maxBytes) buffer_.resize(maxBytes);
    sockaddr_in from{};
    WSABUF data{static_cast<ULONG>(maxBytes), buffer_.data()};
    char control[WSA_CMSG_SPACE(sizeof(IN_PKTINFO))] = {};
    WSAMSG m{};
    m.name = reinterpret_cast<sockaddr*>(&from);
    m.namelen = sizeof from;
    m.lpBuffers = &data;
    m.dwBufferCount = 1;
    m.Control.len = sizeof control;
    m.Control.buf = control;
    DWORD got = 0;
    bool cut = false;
    if (receiveMessage(m, got, toAddress != nullptr) != 0) {
      const int e = WSAGetLastError();
      if (e != WSAEMSGSIZE)
        return e == WSAEWOULDBLOCK || e == WSAECONNRESET || e == WSAEINTR ? SocketWait::Timeout
                                                                          : SocketWait::Failed;
      cut = true;  // the first maxBytes were kept, the rest dropped
      got = static_cast<DWORD>(maxBytes);
    }
    bytes.assign(buffer_.data(), std::min<std::size_t>(got, maxBytes));
    if (truncated) *truncated = cut || (m.dwFlags & MSG_TRUNC) != 0;
    if (fromAddress) *fromAddress = addressText(from.sin_addr);
    if (fromPort) *fromPort = ntohs(from.sin_port);
    if (toAddress) *toAddress = destination(m);
    return SocketWait::Data;
  }

  int localPort() const override { return boundPort(s_); }

 private:
  // 0 when received. The destination is asked of WSARecvMsg only when wanted; otherwise,
  // or without it, this is recvfrom.
  int receiveMessage(WSAMSG& m, DWORD& got, bool destinationWanted) {
    if (recvMsg_ && destinationWanted)
      return recvMsg_(s_, &m, &got, nullptr, nullptr) == 0 ? 0 : -1;
    m.Control.len = 0;
    int len = m.namelen;
    const int n =
        recvfrom(s_, m.lpBuffers->buf, static_cast<int>(m.lpBuffers->len), 0, m.name, &len);
    if (n == SOCKET_ERROR) return -1;
    got = static_cast<DWORD>(n);
    return 0;
  }

  static std::string destination(WSAMSG& m) {
    if (m.Control.len == 0) return {};
    for (WSACMSGHDR* c = WSA_CMSG_FIRSTHDR(&m); c != nullptr; c = WSA_CMSG_NXTHDR(&m, c)) {
      if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
      IN_PKTINFO info{};
      std::memcpy(&info, WSA_CMSG_DATA(c), sizeof info);
      return addressText(info.ipi_addr);
    }
    return {};
  }

  SOCKET s_;
  LPFN_WSARECVMSG recvMsg_ = nullptr;
  std::vector<char> buffer_;
};

class Win32TcpStream : public TcpStream {
 public:
  explicit Win32TcpStream(SOCKET s) : s_(s) { setNonBlocking(s_); }
  ~Win32TcpStream() override { closesocket(s_); }

  std::string send(const std::string& bytes, int timeoutMs) override {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0 || !waitFor(s_, POLLWRNORM, static_cast<int>(left))) return "timed out";
      const int n = ::send(s_, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
      if (n == SOCKET_ERROR) {
        if (WSAGetLastError() == WSAEWOULDBLOCK) continue;
        return lastError();
      }
      done += static_cast<std::size_t>(n);
    }
    return {};
  }

  SocketWait receive(std::string& bytes, std::size_t maxBytes, int timeoutMs) override {
    if (!waitFor(s_, POLLRDNORM, timeoutMs)) return SocketWait::Timeout;
    bytes.resize(maxBytes);
    const int n = recv(s_, bytes.data(), static_cast<int>(maxBytes), 0);
    if (n == 0) {
      bytes.clear();
      return SocketWait::Closed;
    }
    if (n == SOCKET_ERROR) {
      bytes.clear();
      return WSAGetLastError() == WSAEWOULDBLOCK ? SocketWait::Timeout : SocketWait::Closed;
    }
    bytes.resize(static_cast<std::size_t>(n));
    return SocketWait::Data;
  }

 private:
  SOCKET s_;
};

class Win32TcpListener : public TcpListener {
 public:
  explicit Win32TcpListener(SOCKET s) : s_(s) {}
  ~Win32TcpListener() override { closesocket(s_); }

  std::unique_ptr<TcpStream> accept(int timeoutMs) override {
    if (!waitFor(s_, POLLRDNORM, timeoutMs)) return nullptr;
    const SOCKET s = ::accept(s_, nullptr, nullptr);
    if (s == INVALID_SOCKET) return nullptr;
    return std::make_unique<Win32TcpStream>(s);
  }

  int localPort() const override { return boundPort(s_); }

 private:
  SOCKET s_;
};

}  // namespace

std::string hostName() {
  char name[256] = {};
  if (!winsockReady() || gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

bool isIPv4Address(const std::string& text) {
  in_addr a{};
  return toAddress(text, a);
}

std::optional<std::string> resolveIPv4(const std::string& host) {
  if (isIPv4Address(host)) return host;
  if (host.empty() || host.size() > 253 || !winsockReady()) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
    return std::nullopt;
  char text[INET_ADDRSTRLEN] = {};
  const auto* a = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
  freeaddrinfo(found);
  return std::string(text);
}

std::unique_ptr<UdpSocket> openUdpSocket(const UdpOptions& o, std::string& error) {
  if (!winsockReady()) {
    error = "Winsock is not available";
    return nullptr;
  }
  in_addr bindAddress{};
  bindAddress.s_addr = htonl(INADDR_ANY);
  if ((!o.BindAddress.empty() && !toAddress(o.BindAddress, bindAddress)) || o.Port < 0 ||
      o.Port > 65535) {
    error = "'" + o.BindAddress + ":" + std::to_string(o.Port) + "' cannot be bound";
    return nullptr;
  }
  const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) {
    error = lastError();
    return nullptr;
  }
  auto fail = [&](const std::string& what) -> std::unique_ptr<UdpSocket> {
    error = what;
    closesocket(s);
    return nullptr;
  };
  const BOOL reuse = o.ReuseAddress ? TRUE : FALSE;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
  const DWORD pktinfo = 1;
  if (o.ReportDestination &&
      setsockopt(s, IPPROTO_IP, IP_PKTINFO, reinterpret_cast<const char*>(&pktinfo),
                 sizeof pktinfo) != 0)
    return fail("cannot learn where datagrams were sent: " + lastError());
  const sockaddr_in local = endpoint(bindAddress, o.Port);
  if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
    return fail("cannot bind port " + std::to_string(o.Port) + ": " + lastError());
  if (!o.JoinGroup.empty()) {
    ip_mreq m{};
    m.imr_interface.s_addr = htonl(INADDR_ANY);
    if (!toAddress(o.JoinGroup, m.imr_multiaddr) ||
        (!o.JoinInterface.empty() && !toAddress(o.JoinInterface, m.imr_interface)))
      return fail("'" + o.JoinGroup + "' on '" + o.JoinInterface + "' cannot be joined");
    if (setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&m), sizeof m) !=
        0)
      return fail("cannot join " + o.JoinGroup + ": " + lastError());
  }
  const DWORD ttl = static_cast<DWORD>(o.MulticastTtl < 0     ? 0
                                       : o.MulticastTtl > 255 ? 255
                                                              : o.MulticastTtl);
  const DWORD loop = 1;
  setsockopt(s, IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<const char*>(&ttl), sizeof ttl);
  setsockopt(s, IPPROTO_IP, IP_MULTICAST_LOOP, reinterpret_cast<const char*>(&loop), sizeof loop);
  if (!o.MulticastInterface.empty()) {
    in_addr out{};
    if (!toAddress(o.MulticastInterface, out) ||
        setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&out),
                   sizeof out) != 0)
      return fail("cannot send from " + o.MulticastInterface + ": " + lastError());
  }
  return std::make_unique<Win32UdpSocket>(s);
}

std::unique_ptr<TcpStream> connectTcp(const std::string& address, int port, int timeoutMs,
                                      std::string& error) {
  in_addr to{};
  if (!winsockReady() || !toAddress(address, to) || port < 1 || port > 65535) {
    error = "'" + address + ":" + std::to_string(port) + "' is not an IPv4 address and port";
    return nullptr;
  }
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    error = lastError();
    return nullptr;
  }
  setNonBlocking(s);
  const sockaddr_in a = endpoint(to, port);
  if (connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    if (WSAGetLastError() != WSAEWOULDBLOCK) {
      error = lastError();
      closesocket(s);
      return nullptr;
    }
    if (!waitFor(s, POLLWRNORM, timeoutMs)) {
      error = "no answer";
      closesocket(s);
      return nullptr;
    }
    int problem = 0;
    int len = sizeof problem;
    getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&problem), &len);
    if (problem != 0) {
      error = "socket error " + std::to_string(problem);
      closesocket(s);
      return nullptr;
    }
  }
  return std::make_unique<Win32TcpStream>(s);
}

std::unique_ptr<TcpListener> listenTcp(const std::string& address, int port, std::string& error) {
  in_addr at{};
  if (!winsockReady() || !toAddress(address, at) || port < 0 || port > 65535) {
    error = "'" + address + "' is not an IPv4 address";
    return nullptr;
  }
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    error = lastError();
    return nullptr;
  }
  const sockaddr_in a = endpoint(at, port);
  if (bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(s, 4) != 0) {
    error = lastError();
    closesocket(s);
    return nullptr;
  }
  return std::make_unique<Win32TcpListener>(s);
}

}  // namespace vantrel
