#pragma once
// Plain IPv4 sockets for the simulator link and its test doubles: UDP with an optional
// multicast membership, and a TCP stream. Every wait is bounded by a timeout; nothing here
// blocks without one. The host's implementation lives in platform/posix or platform/win32.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

enum class SocketWait { Data, Timeout, Closed, Failed };

struct UdpOptions {
  // Local port; 0 lets the system choose.
  int Port = 0;
  // Local address to bind; empty for every local interface.
  std::string BindAddress;
  // Share the port with other programs (a simulator's beacon has several listeners).
  bool ReuseAddress = false;
  // Multicast group to join (empty: none), on the interface of JoinInterface (a local
  // address; empty lets the system choose).
  std::string JoinGroup;
  std::string JoinInterface;
  // Tell receive which address each datagram was sent to (a group, or this computer's).
  bool ReportDestination = false;
  // For what this socket sends to a multicast group.
  int MulticastTtl = 1;
  std::string MulticastInterface;
};

class UdpSocket {
 public:
  virtual ~UdpSocket() = default;
  // One datagram to address:port (dotted IPv4). Empty when sent, else the reason.
  virtual std::string sendTo(const std::string& address, int port, const std::string& bytes) = 0;
  // Waits at most timeoutMs for one datagram. Data: bytes holds at most maxBytes of it (a
  // longer one is cut, and truncated says so); fromAddress and fromPort name the sender;
  // toAddress the address it was sent to when the socket was opened with ReportDestination
  // (else, or when the system does not say, it is left empty).
  virtual SocketWait receive(std::string& bytes, std::size_t maxBytes, int timeoutMs,
                             std::string* fromAddress = nullptr, int* fromPort = nullptr,
                             bool* truncated = nullptr, std::string* toAddress = nullptr) = 0;
  // The local port, once bound.
  virtual int localPort() const = 0;
};

class TcpStream {
 public:
  virtual ~TcpStream() = default;
  // Sends all of bytes within timeoutMs; empty when sent, else the reason.
  virtual std::string send(const std::string& bytes, int timeoutMs) = 0;
  // Waits at most timeoutMs; Data: bytes holds what arrived (at most maxBytes). Closed: the
  // other side ended the connection.
  virtual SocketWait receive(std::string& bytes, std::size_t maxBytes, int timeoutMs) = 0;
};

class TcpListener {
 public:
  virtual ~TcpListener() = default;
  // The next connection, waiting at most timeoutMs; nullptr when none came.
  virtual std::unique_ptr<TcpStream> accept(int timeoutMs) = 0;
  virtual int localPort() const = 0;
};

// nullptr and error set when the socket cannot be opened, bound or joined.
std::unique_ptr<UdpSocket> openUdpSocket(const UdpOptions& options, std::string& error);
std::unique_ptr<TcpStream> connectTcp(const std::string& address, int port, int timeoutMs,
                                      std::string& error);
std::unique_ptr<TcpListener> listenTcp(const std::string& address, int port, std::string& error);

// A host name or dotted IPv4 address as dotted IPv4 text; nullopt when it does not resolve.
std::optional<std::string> resolveIPv4(const std::string& host);
// The computer's own name; empty when it cannot be read.
std::string hostName();
// A dotted IPv4 address, four numbers 0 to 255, nothing else.
bool isIPv4Address(const std::string& text);

}  // namespace vantrel
