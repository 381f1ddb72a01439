#pragma once
// A panel follows its monitors: the monitors a panel was laid out on are found again among
// the present ones (the system renumbers them after a reboot, a driver update, a monitor
// switched off), and the keys Send To writes are rewritten to the present numbering before
// anything starts, so the instrument programs, which know only an index, open on the same
// physical monitor. Instruments of a monitor that is missing go to the panel's fallback
// monitor, or are not started; none is placed outside the present monitors.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Ui.h"
#include "store/Panel.h"

namespace vantrel {

// Which present monitor each stored one is: by the monitor's own identity (maker, model,
// serial) where exactly one stored and one present monitor carry it, then by connector
// name, then by position, and what is left over pairs up in order when as many stored as
// present monitors are left. -1: missing.
struct MonitorMapping {
  std::vector<int> toPresent;
  bool anyMissing() const;
  // Nothing a panel's files would have to follow: same numbering, same sizes, none missing.
  bool unchanged(const std::vector<MonitorInfo>& stored,
                 const std::vector<MonitorInfo>& present) const;
};
MonitorMapping matchMonitors(const std::vector<MonitorInfo>& stored,
                             const std::vector<MonitorInfo>& present);

// What changed, one sentence each, in words for the user; empty when nothing did.
std::vector<std::string> describeMonitorChanges(const std::vector<MonitorInfo>& stored,
                                                const std::vector<MonitorInfo>& present,
                                                const MonitorMapping& mapping);

// --- the rewrite, planned from what the files hold (no file is touched) ---------------
struct PlacementKeys {
  std::string file;  // the placement file's name in the panel folder
  std::string monitor, x, y;
};
struct BackgroundKeys {
  std::int32_t sizeType = 0;
  std::string monitor;
};
struct KeyWrite {
  std::string file;  // name in the panel folder
  std::string section, key, value;
  bool operator==(const KeyWrite&) const = default;
};
struct MonitorMove {
  std::vector<KeyWrite> writes;  // in file order, the panel file's last
  // Placement files whose monitor is missing with no fallback: their instruments are not
  // started. The same for instruments without a placement file when panelStranded.
  std::vector<std::string> stranded;
  bool panelStranded = false;
  bool backgroundStranded = false;
  std::string panelMonitor;      // "PanelMonitor" after the move
  std::int32_t fallbackMonitor;  // "FallbackMonitor" after the move
};
MonitorMove planMonitorMove(const std::vector<MonitorInfo>& stored,
                            const std::vector<MonitorInfo>& present, const MonitorMapping& mapping,
                            std::int32_t fallback, const std::string& panelFileName,
                            const std::string& panelMonitor,
                            const std::vector<PlacementKeys>& placements,
                            const std::optional<BackgroundKeys>& background);

// A position inside a monitor that shrank or that the instrument moved to: one in the far
// half keeps its distance to the far edge, and at least the first kMinVisible pixels of
// the window stay on the monitor.
constexpr int kMinVisible = 48;
int fitPosition(int position, int oldSize, int newSize);

// --- on the panel's files ----------------------------------------------------------------
// Stores monitors as the panel's monitor table, identities included: the layout was just
// saved in their numbering (Send To).
void storeMonitorTable(const std::string& iniPath, const std::string& panelName,
                       const std::vector<MonitorInfo>& monitors);

// Matches the panel file's monitors with present and, when the panel's files must follow, rewrites
// them, then stores present as the panel's monitors (so the next Start starts from the
// new numbering) and updates state. Nothing happens for a panel without identities or an
// empty present list. Throws "Unable to write to %s"; files written before keep their
// values.
MonitorMove followMonitors(const std::string& iniPath, const std::string& panelName,
                           PanelState& state, const std::vector<MonitorInfo>& present);

}  // namespace vantrel
