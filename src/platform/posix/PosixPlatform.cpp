// The program's own place, its environment, the clock and the locale; the rest of
// PosixPlatform lives in the files its header names.
#include "platform/posix/PosixPlatform.h"

#include <locale.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/posix/SessionBus.h"
#include "platform/posix/Spawn.h"

namespace vantrel {

using posix::nonEmptyEnv;

PosixPlatform::PosixPlatform() = default;

PosixPlatform::~PosixPlatform() {
  sleepInhibit_.reset();
  {
    const Held lock(screenSaverMutex_);
    releaseScreenSaver(lock);
  }
  letGoOfChildren();
}

std::optional<std::string> PosixPlatform::environment(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::string PosixPlatform::applicationDataFolder() {
  if (auto appData = nonEmptyEnv("APPDATA")) return *appData;
  // The per-user configuration folder may not exist yet on a fresh account; it is made
  // here so that the program's own folders below it can be.
  auto ensure = [](const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
  };
  // A relative XDG_CONFIG_HOME is to be ignored.
  if (auto xdg = nonEmptyEnv("XDG_CONFIG_HOME"); xdg && (*xdg)[0] == '/') return ensure(*xdg);
  if (auto home = nonEmptyEnv("HOME")) return ensure(*home + "/.config");
  return std::string();
}

std::string PosixPlatform::executablePath() {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

void PosixPlatform::sleepMs(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::int64_t PosixPlatform::nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

char PosixPlatform::decimalSeparator() {
  const lconv* lc = localeconv();
  if (lc == nullptr || lc->decimal_point == nullptr || lc->decimal_point[0] == '\0') return '.';
  return lc->decimal_point[0];
}

}  // namespace vantrel
