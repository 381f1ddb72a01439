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

// The clock tick since boot that /proc gives as the start time of a process made now;
// -1 where the tick cannot be told from the clock.
long long bootTick();
// The identity of a child of ours that still runs, started from the program at path (its
// links followed: the script itself for a script, where /proc names its interpreter) within
// the clock tick startTicks. Without /proc where startTicks is known: a new process's first
// look there costs about as much as a small spawn. nullopt when the child is gone.
std::optional<ProcessIdentity> childIdentity(pid_t pid, long long startTicks,
                                             const std::string& path);

}  // namespace vantrel::posix
