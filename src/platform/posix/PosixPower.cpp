// Keeping the computer awake and the screen saver away while a panel runs. Each holds
// only as long as a bus connection or descriptor of ours stays open, so a crash of the
// manager gives both back.
#include <string>

#include "platform/posix/PosixPlatform.h"
#include "platform/posix/SessionBus.h"
#include "platform/posix/Spawn.h"

namespace vantrel {

namespace {

// Each step on the session bus (connecting, each call) waits this long at most.
constexpr int BusTimeoutMs = 2000;

constexpr const char* ScreenSaverName = "org.freedesktop.ScreenSaver";
// The login manager on the system bus, which keeps the computer from sleeping.
constexpr const char* LoginName = "org.freedesktop.login1";
constexpr const char* LoginPath = "/org/freedesktop/login1";
constexpr const char* LoginManager = "org.freedesktop.login1.Manager";
// Where services put the screen saver object; the first is the usual one.
constexpr const char* ScreenSaverPaths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};

std::unique_ptr<SessionBus> openSessionBus() {
  const std::optional<std::string> address = posix::nonEmptyEnv("DBUS_SESSION_BUS_ADDRESS");
  return address ? SessionBus::open(*address, BusTimeoutMs) : nullptr;
}

}  // namespace

void PosixPlatform::setExecutionState(std::uint32_t flags) {
  if ((flags & ES_CONTINUOUS) == 0) return;  // a one-time nudge leaves nothing to hold
  if ((flags & ES_SYSTEM_REQUIRED) == 0) {
    sleepInhibit_.reset();
    return;
  }
  if (sleepInhibit_.valid()) return;
  // The login manager holds the inhibit for exactly as long as the descriptor it hands
  // out stays open, so the connection closes at once and a crash ends the inhibit too.
  // Without a system bus or a login manager nothing is held and nothing is left behind.
  const std::string address = posix::nonEmptyEnv("DBUS_SYSTEM_BUS_ADDRESS")
                                  .value_or("unix:path=/run/dbus/system_bus_socket");
  const auto bus = SessionBus::open(address, BusTimeoutMs);
  if (!bus) return;
  BusReply reply = bus->call(LoginName, LoginPath, LoginManager, "Inhibit",
                             {std::string("sleep"), std::string("Vantrel"),
                              std::string("A panel is running"), std::string("block")});
  if (reply.ok() && reply.firstFd.valid()) sleepInhibit_ = std::move(reply.firstFd);
}

bool PosixPlatform::screenSaverActive() {
  const Held lock(screenSaverMutex_);
  if (screenSaverBus_) return false;
  // A running screen saver service is the nearest thing to "the screen saver is on".
  const auto bus = openSessionBus();
  return bus && bus->nameHasOwner(ScreenSaverName);
}

void PosixPlatform::setScreenSaverActive(bool active) {
  const Held lock(screenSaverMutex_);
  if (active) {
    releaseScreenSaver(lock);
    return;
  }
  if (screenSaverBus_) {
    if (screenSaverBus_->connected()) return;
    screenSaverBus_.reset();  // the bus went away and took the inhibit with it: ask again
  }
  auto bus = openSessionBus();
  if (!bus) return;
  for (const char* path : ScreenSaverPaths) {
    const BusReply reply = bus->call(ScreenSaverName, path, ScreenSaverName, "Inhibit",
                                     {std::string("Vantrel"), std::string("A panel is running")});
    if (reply.ok() && reply.firstUint32) {
      screenSaverBus_ = std::move(bus);
      screenSaverCookie_ = *reply.firstUint32;
      screenSaverPath_ = path;
      return;
    }
    // A service that does not answer would not answer at the other object either.
    if (!reply.answered) return;
  }
}

void PosixPlatform::releaseScreenSaver(const Held& /*screenSaverLock*/) {
  if (!screenSaverBus_) return;
  // Closing the connection alone would also end the inhibit; saying so is cleaner.
  screenSaverBus_->call(ScreenSaverName, screenSaverPath_, ScreenSaverName, "UnInhibit",
                        {screenSaverCookie_});
  screenSaverBus_.reset();
  screenSaverCookie_ = 0;
  screenSaverPath_.clear();
}

}  // namespace vantrel
