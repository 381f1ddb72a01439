// Roster announcements from the group: whatever arrives, a decoded announcement keeps its
// limits, encodes again within one datagram and decodes to the same state.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "remote/Roster.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto state = decodeAnnouncement(bytes);
  if (!state) return 0;
  FUZZ_CHECK(bytes.size() <= kMaxAnnouncement);
  FUZZ_CHECK(isComputerName(state->Computer), state->Computer);
  FUZZ_CHECK(state->InstrumentsRunning >= 0 && state->InstrumentsExpected >= 0);
  const std::string again = encodeAnnouncement(*state);
  FUZZ_CHECK(again.size() <= kMaxAnnouncement, again);
  const auto back = decodeAnnouncement(again);
  FUZZ_CHECK(back.has_value(), again);
  FUZZ_CHECK(back->Computer == state->Computer && back->Panel == state->Panel, again);
  Roster roster("ME");
  roster.heard(*state, 0);
  FUZZ_CHECK(roster.peers().size() <= 1);
  return 0;
}
