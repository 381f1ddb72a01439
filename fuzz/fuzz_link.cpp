// The simulator link's sessions on what a simulator (or anyone on the network) may send:
// FlightGear's lines in chunks at moving times, X-Plane's datagrams and beacons. Whatever
// arrives, every command is a PNL: item a command listener takes whole, every feed is a
// short list of known names with plain numbers in their ranges, and nothing grows.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "link/FlightGear.h"
#include "link/XPlane.h"

using namespace vantrel;
using namespace vantrel::link;

namespace {

void checkCommand(const std::string& c) {
  FUZZ_CHECK(c.rfind("PNL:", 0) == 0, c);
  FUZZ_CHECK(c.size() <= 4 + kMaxIdLength + 10, c);
  for (char ch : c.substr(4)) {
    const auto u = static_cast<unsigned char>(ch);
    FUZZ_CHECK(u >= 32 && u < 127 && ch != ':' && ch != '"', c);
  }
}

void checkFeed(const std::string& f) {
  FUZZ_CHECK(f.size() < 400, f);
  std::size_t at = 0;
  while (at < f.size()) {
    std::size_t end = f.find(';', at);
    if (end == std::string::npos) end = f.size();
    const std::string pair = f.substr(at, end - at);
    const std::size_t eq = pair.find('=');
    FUZZ_CHECK(eq != std::string::npos, f);
    const FeedSource* source = nullptr;
    for (const auto& s : feedSources())
      if (pair.compare(0, eq, s.Name) == 0 && std::strlen(s.Name) == eq) source = &s;
    FUZZ_CHECK(source != nullptr, f);
    char* stop = nullptr;
    const double v = std::strtod(pair.c_str() + eq + 1, &stop);
    FUZZ_CHECK(stop && *stop == '\0' && std::isfinite(v), f);
    FUZZ_CHECK(v >= source->Min - 0.01 && v <= source->Max + 0.01, f);
    at = end + 1;
  }
}

void check(const SessionOutput& out) {
  for (const auto& c : out.Commands) {
    std::size_t at = 0;
    while (at <= c.size()) {  // "PNL:<id>|PNL:Start"
      std::size_t end = c.find('|', at);
      if (end == std::string::npos) end = c.size();
      checkCommand(c.substr(at, end - at));
      at = end + 1;
    }
  }
  for (const auto& f : out.Feeds) checkFeed(f);
  FUZZ_CHECK(out.ToStream.size() < 8192);
  FUZZ_CHECK(out.ToSimulator.size() <= 2 * (feedSources().size() + 256));
}

// Chunks of the input, each after a pause its first byte gives.
template <typename Take>
void chunks(const std::uint8_t* data, std::size_t size, Take take) {
  std::int64_t now = 0;
  std::size_t at = 0;
  while (at < size) {
    const std::size_t length = std::min<std::size_t>(size - at - 1, data[at] % 97 + 1);
    now += data[at] * 13;
    take(std::string(reinterpret_cast<const char*>(data) + at + 1, length), now);
    at += length + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  SessionOutput out;
  if (data[0] % 2 == 0) {
    flightgear::FlightGearSession s(flightgear::FlightGearSettings{});
    s.connected(0, out);
    chunks(data + 1, size - 1, [&](const std::string& bytes, std::int64_t now) {
      out.clear();
      if (s.wantsConnection(now)) s.connected(now, out);
      s.received(bytes, now, out);
      s.tick(now, out);
      check(out);
      FUZZ_CHECK(s.outstanding() <= 2 * s.paths().size());
    });
    return 0;
  }
  xplane::XPlaneSession s(xplane::XPlaneSettings{});
  chunks(data + 1, size - 1, [&](const std::string& bytes, std::int64_t now) {
    out.clear();
    const bool beacon = !bytes.empty() && bytes[0] == 'B';
    if (beacon) s.beacon(bytes, "10.0.0.1", xplane::kBeaconGroup, now, out);
    if (!beacon) s.datagram(bytes, "10.0.0.1", false, now, out);
    s.tick(now, out);
    check(out);
  });
  return 0;
}
