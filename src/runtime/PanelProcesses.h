#pragma once
// The processes of a running panel and the pop-out watcher's tick.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace vantrel {

// Starts a program; a started process's handle goes into processList. A program that
// cannot be started is skipped silently.
void launchProcess(Platform& platform, const ArgumentList& arguments,
                   std::vector<ProcessHandle>& processList);

// Ends every process of processList, then lets go of their handles, and empties the list.
// A 0 entry is no handle and is passed over; one failure never keeps the rest alive.
void terminateProcesses(Platform& platform, std::vector<ProcessHandle>& processList);

// One tick of the pop-out watcher: runs Popwarden.exe from appPath when it is there and
// adds interval to elapsed. Returns false once the watcher should stop.
bool popOutTick(Platform& platform, const std::string& appPath, std::int32_t interval,
                std::int32_t maximum, std::int32_t& elapsed);

}  // namespace vantrel
