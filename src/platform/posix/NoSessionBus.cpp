// The session bus of a program that never talks to it (the command-line programs): there
// is no bus to open, so such a program does not load libdbus at all. A SessionBus object
// never exists here; its members are only what the linker needs.
#include "platform/posix/SessionBus.h"

namespace vantrel {

std::unique_ptr<SessionBus> SessionBus::open(const std::string& /*address*/, int /*timeoutMs*/) {
  return nullptr;
}

SessionBus::~SessionBus() = default;

bool SessionBus::connected() { return false; }

bool SessionBus::nameHasOwner(const std::string& /*name*/) { return false; }

BusReply SessionBus::call(const std::string& /*destination*/, const std::string& /*path*/,
                          const std::string& /*interface*/, const std::string& /*method*/,
                          const std::vector<BusArgument>& /*arguments*/) {
  return {};
}

void SessionBus::dropUnasked() {}

}  // namespace vantrel
