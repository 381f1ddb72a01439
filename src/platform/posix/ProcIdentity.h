#pragma once
// What /proc tells of a process: enough to know it again later, after the manager itself
// was started anew.
#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/Platform.h"

namespace vantrel::posix {

// A small file's whole text; nullopt when it cannot be opened.
std::optional<std::string> readSmallFile(const std::string& path);

// Number, start time (boot and clock ticks since it) and program of a running process, as
// /proc shows them; nullopt when it is gone or has ended. The program is left empty where
// /proc does not show it (a program that took other rights): it names nothing.
std::optional<ProcessIdentity> identityOf(pid_t pid);

}  // namespace vantrel::posix
