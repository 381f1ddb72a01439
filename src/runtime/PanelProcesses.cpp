#include "runtime/PanelProcesses.h"

#include <algorithm>
#include <limits>

#include "platform/ProgramFolder.h"

namespace vantrel {

void launchProcess(Platform& platform, const ArgumentList& arguments,
                   std::vector<ProcessHandle>& processList) {
  const ProcessHandle handle = platform.createProcess(arguments);
  if (handle != 0) processList.push_back(handle);
}

void terminateProcesses(Platform& platform, std::vector<ProcessHandle>& processList) {
  // Every process is told to end before any handle is let go of, so they die together.
  std::vector<ProcessHandle> handles;
  handles.reserve(processList.size());
  for (const ProcessHandle handle : processList) {
    if (handle == 0) continue;
    handles.push_back(handle);
    try {
      platform.terminateProcess(handle, 0);
    } catch (...) {
      // One failure must not keep the rest alive.
    }
  }
  for (ProcessHandle handle : handles) {
    try {
      platform.closeProcess(handle);
    } catch (...) {
    }
  }
  processList.clear();
}

bool popOutTick(Platform& platform, const std::string& appPath, std::int32_t interval,
                std::int32_t maximum, std::int32_t& elapsed) {
  if (programPresent(appPath, kPopOutProgram))
    platform.runProgram(programPath(appPath, kPopOutProgram));

  // Added wide and held at the top, so a huge interval cannot wrap the count below the limit.
  const std::int64_t sum = static_cast<std::int64_t>(elapsed) + interval;
  elapsed = static_cast<std::int32_t>(
      std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
  return !(elapsed > maximum || sum > std::numeric_limits<std::int32_t>::max());
}

}  // namespace vantrel
