// An instrument's hostile input: a feed datagram gives only known names, each within its
// range, and needles moved towards any of them stay finite; a placement file of any bytes
// reads within its ranges and is written back with the five keys.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vantrel/Instrument.h>

#include "FuzzSupport.h"

using namespace vantrel::instrument;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  FeedValues values;
  const int taken = takeDatagram(bytes, values);
  FUZZ_CHECK(taken >= 0 && static_cast<std::size_t>(taken) <= bytes.size());
  for (std::size_t i = 0; i < kFeedCount; ++i) {
    const Feed f = static_cast<Feed>(i);
    if (!values.has(f)) continue;
    const FeedName& n = feedNames()[i];
    const double v = values.get(f, 0);
    FUZZ_CHECK(std::isfinite(v) && v >= std::min(n.Min, 0.0) && v <= n.Max, bytes);
    FUZZ_CHECK(std::isfinite(approach(1e9, v, n.Circular)), bytes);
  }

  const std::string path = (vantrel::fuzz::scratch() / "Gauge1.ini").string();
  vantrel::fuzz::writeBytes(path, bytes);
  Placement p = readPlacement(path);
  FUZZ_CHECK(p.Monitor >= 0 && p.Monitor <= 255 && std::abs(p.X) <= 100000 &&
                 std::abs(p.Y) <= 100000 && p.ScaleSize >= 0.25 && p.ScaleSize <= 5,
             bytes);
  if (writePlacement(path, p)) {
    const Placement again = readPlacement(path);
    FUZZ_CHECK(again.Monitor == p.Monitor && again.X == p.X && again.Y == p.Y &&
                   again.IsLocked == p.IsLocked,
               bytes);
  }
  return 0;
}
