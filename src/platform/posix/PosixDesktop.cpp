// The desktop (de-clutter) and the computer's own network addresses.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

#include "platform/posix/PosixPlatform.h"
#include "platform/posix/Spawn.h"

namespace vantrel {

void PosixPlatform::showDesktopIcons(bool /*show*/) {
  // Desktops here have no separate icon view to hide; minimizeAllWindows clears the view.
}

void PosixPlatform::minimizeAllWindows() {
  const std::string wmctrl = posix::findProgram("wmctrl");
  if (!wmctrl.empty()) posix::runHelper({wmctrl, "-k", "on"});
}

std::vector<std::string> PosixPlatform::localIPv4Addresses() {
  // The host name resolves to 127.0.1.1 alone on many machines, so the addresses come
  // from the interfaces themselves: those that are up, by interface index and then in the
  // order the kernel lists them. Loopback is offered only when nothing else is there.
  struct Found {
    unsigned index;
    std::size_t order;
    std::string text;
  };
  std::vector<Found> outside, loopback;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::size_t order = 0;
  for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next, ++order) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    if ((a->ifa_flags & IFF_UP) == 0) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) == nullptr) continue;
    const bool isLoopback =
        (a->ifa_flags & IFF_LOOPBACK) != 0 || (ntohl(sin->sin_addr.s_addr) >> 24) == 127;
    (isLoopback ? loopback : outside).push_back({if_nametoindex(a->ifa_name), order, text});
  }
  freeifaddrs(list);
  std::vector<Found>& chosen = outside.empty() ? loopback : outside;
  std::stable_sort(chosen.begin(), chosen.end(), [](const Found& x, const Found& y) {
    return x.index != y.index ? x.index < y.index : x.order < y.order;
  });
  std::vector<std::string> out;
  for (const Found& f : chosen)
    if (std::find(out.begin(), out.end(), f.text) == out.end()) out.push_back(f.text);
  return out;
}

}  // namespace vantrel
