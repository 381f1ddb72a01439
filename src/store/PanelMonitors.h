#pragma once
// The monitors a panel was laid out on, as the panel file keeps them: "No_of_Screens" and
// "Screen_<i>_Height"/"_Width" as always, and beside them what the system said of each
// monitor ("Screen_<i>_Left", "_Top", "_Name", "_Manufacturer", "_Model", "_Serial") with
// "Screen_Identities" holding the count they were written for. A file without them (or
// whose count no longer agrees, saved since by a program that did not write them) has no
// identities and is handled as before.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Ui.h"
#include "store/IniFile.h"

namespace vantrel {

// More monitors than this are not read from a file: a count is not trusted to size memory.
constexpr std::int32_t kMaxPanelMonitors = 64;

// The identities of the panel file's monitors in the files' numbering; empty when it has
// none.
std::vector<MonitorInfo> readMonitorIdentities(const IniFile& panelFile);

// The count and sizes, in the order the Panel Setup save has always written them.
void writeMonitorSizes(IniEdit& panelFile, const std::vector<MonitorInfo>& monitors);
// The identities of the same monitors; written after the file's older keys.
void writeMonitorIdentities(IniEdit& panelFile, const std::vector<MonitorInfo>& monitors);

// "FallbackMonitor": where the instruments of a missing monitor go, an index of the stored
// table, or -1 when they are not started. Default 0.
constexpr std::int32_t kNoFallback = -1;
std::int32_t readFallbackMonitor(const IniFile& panelFile);

}  // namespace vantrel
