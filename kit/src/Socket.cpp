#ifdef _WIN32
// inet_pton is there from Vista on.
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0601
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

#include <algorithm>

#include "vantrel/Instrument.h"

namespace vantrel::instrument {

namespace {

constexpr int kMaxPerReceive = 256;

#ifdef _WIN32
using Native = SOCKET;
Native native(std::intptr_t h) { return static_cast<SOCKET>(h); }
void closeNative(std::intptr_t h) { closesocket(native(h)); }
std::string lastError() { return "error " + std::to_string(WSAGetLastError()); }
#else
using Native = int;
Native native(std::intptr_t h) { return static_cast<int>(h); }
void closeNative(std::intptr_t h) { ::close(native(h)); }
std::string lastError() { return std::strerror(errno); }
#endif

bool toAddress(const std::string& text, in_addr& out) {
  return !text.empty() && inet_pton(AF_INET, text.c_str(), &out) == 1;
}

}  // namespace

FeedSocket::~FeedSocket() { close(); }

void FeedSocket::close() {
  if (handle_ != kNone) closeNative(handle_);
  handle_ = kNone;
}

bool FeedSocket::open(const CommandLine& args, std::string& error) {
  close();
  if (args.FlightSimPort <= 0 || args.FlightSimPort > 65535) {
    error = "no flight-simulator port on the command line";
    return false;
  }
#ifdef _WIN32
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) {
    error = "the socket library did not start";
    return false;
  }
  const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) {
    error = "no socket: " + lastError();
    return false;
  }
  const std::intptr_t h = static_cast<std::intptr_t>(s);
#else
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    error = std::string("no socket: ") + lastError();
    return false;
  }
  const std::intptr_t h = s;
#endif
  // Every instrument of a panel binds the same port: the datagrams are shared.
  const int one = 1;
  setsockopt(native(h), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<unsigned short>(args.FlightSimPort));
  at.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(native(h), reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
    error = "port " + std::to_string(args.FlightSimPort) + " cannot be bound: " + lastError();
    closeNative(h);
    return false;
  }
  in_addr group{};
  if (toAddress(args.MulticastGroup, group)) {
    ip_mreq join{};
    join.imr_multiaddr = group;
    in_addr local{};
    // On the interface holding the local address when it is one of ours; else, or when
    // that join fails, on the one the system picks.
    join.imr_interface.s_addr =
        toAddress(args.LocalAddress, local) ? local.s_addr : htonl(INADDR_ANY);
    if (setsockopt(native(h), IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&join),
                   sizeof join) != 0) {
      join.imr_interface.s_addr = htonl(INADDR_ANY);
      setsockopt(native(h), IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&join),
                 sizeof join);
    }
  }
#ifdef _WIN32
  u_long nonBlocking = 1;
  ioctlsocket(native(h), FIONBIO, &nonBlocking);
#else
  fcntl(native(h), F_SETFL, fcntl(native(h), F_GETFL) | O_NONBLOCK);
#endif
  handle_ = h;
  return true;
}

int FeedSocket::receive(FeedValues& values) {
  if (handle_ == kNone) return 0;
#ifdef __linux__
  // Two datagrams a call: a call that fills fewer has emptied the queue, so a feed of one
  // datagram a frame costs one call, not a second one that finds nothing.
  static char buffers[2][65536];
  iovec parts[2] = {{buffers[0], sizeof buffers[0]}, {buffers[1], sizeof buffers[1]}};
  mmsghdr messages[2] = {};
  int count = 0;
  while (count < kMaxPerReceive) {
    for (int i = 0; i < 2; ++i) {
      messages[i].msg_hdr = msghdr{};
      messages[i].msg_hdr.msg_iov = &parts[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
    const int n = recvmmsg(native(handle_), messages, 2, MSG_DONTWAIT, nullptr);
    if (n <= 0) break;
    for (int i = 0; i < n; ++i) {
      // A datagram larger than the buffer is cut; what arrived is still read.
      const std::size_t got = std::min<std::size_t>(messages[i].msg_len, sizeof buffers[i]);
      takeDatagram(std::string_view(buffers[i], got), values);
      ++count;
    }
    if (n < 2) break;
  }
  return count;
#else
  static char buffer[65536];
  int count = 0;
  while (count < kMaxPerReceive) {
#ifdef _WIN32
    const int n = recv(native(handle_), buffer, sizeof buffer, 0);
    // A datagram larger than the buffer is cut; what arrived is still read.
    if (n < 0 && WSAGetLastError() != WSAEMSGSIZE) break;
    const std::size_t got = n < 0 ? sizeof buffer : static_cast<std::size_t>(n);
#else
    const ssize_t n = recv(native(handle_), buffer, sizeof buffer, 0);
    if (n < 0) break;
    const std::size_t got = static_cast<std::size_t>(n);
#endif
    takeDatagram(std::string_view(buffer, got), values);
    ++count;
  }
  return count;
#endif
}

}  // namespace vantrel::instrument
