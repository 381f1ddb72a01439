#include "instruments/MonitorFollow.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <system_error>

#include "instruments/SendTo.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "store/IniFile.h"
#include "store/PanelFolder.h"
#include "store/PanelMonitors.h"

namespace vantrel {

namespace {

std::string trimmed(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The monitor's own description; empty when it says too little to tell one apart.
std::string edidKey(const MonitorInfo& m) {
  const std::string model = trimmed(m.model), serial = trimmed(m.serialNumber);
  if (model.empty() && serial.empty()) return {};
  return trimmed(m.manufacturer) + "\n" + model + "\n" + serial;
}

template <typename Key>
void matchBy(const std::vector<MonitorInfo>& stored, const std::vector<MonitorInfo>& present,
             std::vector<int>& toPresent, std::vector<bool>& taken, Key key) {
  // Only a key that one stored and one present monitor alone carry (among those still
  // unmatched) says which is which.
  auto countIn = [&](const std::vector<MonitorInfo>& list, const std::string& k, auto skip) {
    int n = 0;
    for (std::size_t i = 0; i < list.size(); ++i)
      if (!skip(i) && key(list[i]) == k) ++n;
    return n;
  };
  auto storedDone = [&](std::size_t i) { return toPresent[i] >= 0; };
  auto presentDone = [&](std::size_t j) { return static_cast<bool>(taken[j]); };
  std::vector<std::pair<std::size_t, std::size_t>> found;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (storedDone(i)) continue;
    const std::string k = key(stored[i]);
    if (k.empty() || countIn(stored, k, storedDone) != 1 || countIn(present, k, presentDone) != 1)
      continue;
    for (std::size_t j = 0; j < present.size(); ++j)
      if (!taken[j] && key(present[j]) == k) found.emplace_back(i, j);
  }
  for (const auto& [i, j] : found) {
    toPresent[i] = static_cast<int>(j);
    taken[j] = true;
  }
}

std::string label(const MonitorInfo& m) {
  std::string text = trimmed(m.name);
  std::string what = trimmed(trimmed(m.manufacturer) + " " + trimmed(m.model));
  if (!what.empty()) text += text.empty() ? what : " (" + what + ")";
  return text.empty() ? "without a name" : text;
}

std::string size(const MonitorInfo& m) {
  return std::to_string(m.width) + " x " + std::to_string(m.height);
}

std::optional<int> signedNumber(const std::string& text) {
  const std::string t = trimmed(text);
  int value = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), value);
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
  return value;
}

std::optional<int> monitorNumber(const std::string& text) {
  const std::string t = trimmed(text);
  int value = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), value);
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || value < 0)
    return std::nullopt;
  return value;
}

// Only a plain file of the panel folder takes a write: a link is never written through.
bool plainFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(fsPath(path), ec).type() ==
         std::filesystem::file_type::regular;
}

}  // namespace

bool MonitorMapping::anyMissing() const {
  return std::find(toPresent.begin(), toPresent.end(), -1) != toPresent.end();
}

bool MonitorMapping::unchanged(const std::vector<MonitorInfo>& stored,
                               const std::vector<MonitorInfo>& present) const {
  for (std::size_t i = 0; i < toPresent.size(); ++i) {
    if (toPresent[i] != static_cast<int>(i)) return false;
    const MonitorInfo& p = present[i];
    if (p.width != stored[i].width || p.height != stored[i].height) return false;
  }
  return true;
}

MonitorMapping matchMonitors(const std::vector<MonitorInfo>& stored,
                             const std::vector<MonitorInfo>& present) {
  MonitorMapping mapping;
  mapping.toPresent.assign(stored.size(), -1);
  std::vector<bool> taken(present.size(), false);
  matchBy(stored, present, mapping.toPresent, taken, edidKey);
  matchBy(stored, present, mapping.toPresent, taken,
          [](const MonitorInfo& m) { return trimmed(m.name); });
  matchBy(stored, present, mapping.toPresent, taken, [](const MonitorInfo& m) {
    return std::to_string(m.left) + "," + std::to_string(m.top);
  });
  // Monitors nothing tells apart (no names, everything moved) pair up in order, but only
  // when none is left without a partner: otherwise which one is missing is unknown.
  std::vector<std::size_t> restStored, restPresent;
  for (std::size_t i = 0; i < stored.size(); ++i)
    if (mapping.toPresent[i] < 0) restStored.push_back(i);
  for (std::size_t j = 0; j < present.size(); ++j)
    if (!taken[j]) restPresent.push_back(j);
  if (restStored.size() == restPresent.size())
    for (std::size_t k = 0; k < restStored.size(); ++k)
      mapping.toPresent[restStored[k]] = static_cast<int>(restPresent[k]);
  return mapping;
}

std::vector<std::string> describeMonitorChanges(const std::vector<MonitorInfo>& stored,
                                                const std::vector<MonitorInfo>& present,
                                                const MonitorMapping& mapping) {
  std::vector<std::string> lines;
  std::vector<bool> seen(present.size(), false);
  for (std::size_t i = 0; i < stored.size() && i < mapping.toPresent.size(); ++i) {
    const int j = mapping.toPresent[i];
    const std::string was = "monitor " + std::to_string(i + 1);
    if (j < 0) {
      lines.push_back("The monitor " + label(stored[i]) + ", " + was +
                      " when the panel was laid out, is not connected.");
      continue;
    }
    seen[static_cast<std::size_t>(j)] = true;
    const MonitorInfo& now = present[static_cast<std::size_t>(j)];
    if (j != static_cast<int>(i))
      lines.push_back("The monitor " + label(now) + " was " + was + " and is now monitor " +
                      std::to_string(j + 1) + ".");
    if (now.width != stored[i].width || now.height != stored[i].height)
      lines.push_back("The monitor " + label(now) + " changed from " + size(stored[i]) + " to " +
                      size(now) + " pixels.");
  }
  for (std::size_t j = 0; j < present.size(); ++j)
    if (!seen[j])
      lines.push_back("The monitor " + label(present[j]) + " (monitor " + std::to_string(j + 1) +
                      ") is new to this panel.");
  return lines;
}

void storeMonitorTable(const std::string& iniPath, const std::string& panelName,
                       const std::vector<MonitorInfo>& monitors) {
  if (monitors.empty() || !plainFile(panelFilePath(iniPath, panelName))) return;
  IniEdit panel(panelFilePath(iniPath, panelName), FlagStyle::OneZero);
  writeMonitorSizes(panel, monitors);
  writeMonitorIdentities(panel, monitors);
  panel.commit();
}

int fitPosition(int position, int oldSize, int newSize) {
  if (newSize <= 0) return position;
  // Anchored to the nearer edge: one at the right of a monitor that shrank stays at the right.
  if (oldSize > newSize && position > oldSize / 2) position -= oldSize - newSize;
  return std::clamp(position, 0, std::max(0, newSize - kMinVisible));
}

namespace {

// The writes of one move, gathered from the panel's files one at a time.
class MovePlanner {
 public:
  MovePlanner(const std::vector<MonitorInfo>& stored, const std::vector<MonitorInfo>& present,
              const MonitorMapping& mapping, std::int32_t fallback)
      : stored_(stored), present_(present), mapping_(mapping), fallback_(fallback) {}

  // The present monitor for the fallback; nullopt: none.
  std::optional<int> fallbackTarget() const {
    if (fallback_ < 0) return std::nullopt;
    const auto f = static_cast<std::size_t>(fallback_);
    if (f < mapping_.toPresent.size() && mapping_.toPresent[f] >= 0) return mapping_.toPresent[f];
    return 0;
  }
  // The present monitor for a stored index; nullopt: not started.
  std::optional<int> target(int storedIndex) const {
    const int j = mapping_.toPresent[static_cast<std::size_t>(storedIndex)];
    if (j >= 0) return j;
    return fallbackTarget();
  }
  // An index the panel never stored is not the manager's to change.
  bool known(const std::optional<int>& m) const {
    return m && *m < static_cast<int>(stored_.size());
  }
  void write(const std::string& file, const char* section, const char* key,
             const std::string& value) {
    move.writes.push_back({file, section, key, value});
  }

  void placement(const PlacementKeys& p) {
    const std::optional<int> m = monitorNumber(p.monitor);
    if (!known(m)) return;
    const std::optional<int> t = target(*m);
    if (!t) {
      move.stranded.push_back(p.file);
      return;
    }
    const MonitorInfo& from = stored_[static_cast<std::size_t>(*m)];
    const MonitorInfo& to = present_[static_cast<std::size_t>(*t)];
    if (p.monitor != std::to_string(*t)) write(p.file, "Position", "Monitor", std::to_string(*t));
    // Only a position that reads as a number is fitted; the program keeps what it wrote.
    if (const auto x = signedNumber(p.x); x && fitPosition(*x, from.width, to.width) != *x)
      write(p.file, "Position", "X", std::to_string(fitPosition(*x, from.width, to.width)));
    if (const auto y = signedNumber(p.y); y && fitPosition(*y, from.height, to.height) != *y)
      write(p.file, "Position", "Y", std::to_string(fitPosition(*y, from.height, to.height)));
  }

  void background(const BackgroundKeys& keys) {
    const std::string file = "Scrimlay.ini";
    const std::optional<int> m = monitorNumber(keys.monitor);
    const std::optional<int> t = known(m) ? target(*m) : std::nullopt;
    if (keys.sizeType == 1) {
      if (known(m) && !t) {
        move.backgroundStranded = true;
      } else if (t) {
        const MonitorInfo& to = present_[static_cast<std::size_t>(*t)];
        write(file, "Settings", "Monitor", std::to_string(*t));
        write(file, "Settings", "Height", std::to_string(to.height));
        write(file, "Settings", "Width", std::to_string(to.width));
        write(file, "Position", "Top", std::to_string(to.top));
        write(file, "Position", "Left", std::to_string(to.left));
      }
      return;
    }
    if (t) write(file, "Settings", "Monitor", std::to_string(*t));
    if (keys.sizeType == 0) {
      // The whole desktop is what it is now.
      const MonitorInfo box = boundingBox(present_);
      write(file, "Settings", "Height", std::to_string(box.height));
      write(file, "Settings", "Width", std::to_string(box.width));
    }
  }

  void panel(const std::string& panelFileName, const std::string& panelMonitor) {
    move.panelMonitor = panelMonitor;
    if (const std::optional<int> m = monitorNumber(panelMonitor); known(m)) {
      if (const std::optional<int> t = target(*m))
        move.panelMonitor = std::to_string(*t);
      else
        move.panelStranded = true;
    }
    write(panelFileName, "Config", "PanelMonitor", move.panelMonitor);
    const std::optional<int> f = fallbackTarget();
    move.fallbackMonitor = f ? *f : kNoFallback;
  }

  MonitorMove move;

 private:
  const std::vector<MonitorInfo>& stored_;
  const std::vector<MonitorInfo>& present_;
  const MonitorMapping& mapping_;
  std::int32_t fallback_;
};

}  // namespace

MonitorMove planMonitorMove(const std::vector<MonitorInfo>& stored,
                            const std::vector<MonitorInfo>& present, const MonitorMapping& mapping,
                            std::int32_t fallback, const std::string& panelFileName,
                            const std::string& panelMonitor,
                            const std::vector<PlacementKeys>& placements,
                            const std::optional<BackgroundKeys>& background) {
  MovePlanner planner(stored, present, mapping, fallback);
  for (const PlacementKeys& p : placements) planner.placement(p);
  if (background) planner.background(*background);
  planner.panel(panelFileName, panelMonitor);
  return std::move(planner.move);
}

MonitorMove followMonitors(const std::string& iniPath, const std::string& panelName,
                           PanelState& state, const std::vector<MonitorInfo>& present) {
  MonitorMove move;
  move.panelMonitor = state.PanelMonitor;
  move.fallbackMonitor = state.FallbackMonitor;
  // What the file says now: Send To and Panel Setup store the table without the panel state.
  {
    const IniFile file(panelFilePath(iniPath, panelName));
    state.Screens = readMonitorIdentities(file);
    state.FallbackMonitor = readFallbackMonitor(file);
  }
  const std::vector<MonitorInfo> stored = state.Screens;
  if (stored.empty() || present.empty() || !plainFile(panelFilePath(iniPath, panelName)))
    return move;
  const MonitorMapping mapping = matchMonitors(stored, present);
  if (mapping.unchanged(stored, present)) return move;

  const std::string folder = panelFolderPath(iniPath, panelName);
  const std::string panelFileName = panelName + ".ini";
  std::vector<PlacementKeys> placements;
  std::optional<BackgroundKeys> background;
  for (const std::string& name : listEntries(folder, "*.ini")) {
    const std::string path = joinPath(folder, name);
    // A save's leftover or a link is no file of the panel's, and is never written through.
    if (isSaveTempName(name) || !plainFile(path)) continue;
    const IniFile ini(path);
    switch (panelIniKind(name, panelName)) {
      case PanelIniKind::PanelFile:
        break;
      case PanelIniKind::BackgroundFile:
        background = BackgroundKeys{ini.readInteger("Settings", "SizeType", 0),
                                    ini.readString("Settings", "Monitor", "0")};
        break;
      case PanelIniKind::Placement:
        placements.push_back({name, ini.readString("Position", "Monitor", ""),
                              ini.readString("Position", "X", ""),
                              ini.readString("Position", "Y", "")});
        break;
    }
  }
  move = planMonitorMove(stored, present, mapping, state.FallbackMonitor, panelFileName,
                         state.PanelMonitor, placements, background);
  // The background file's own name, as the folder spells it.
  for (KeyWrite& w : move.writes)
    if (w.file == "Scrimlay.ini")
      for (const std::string& name : listEntries(folder, "*.ini"))
        if (panelIniKind(name, panelName) == PanelIniKind::BackgroundFile) w.file = name;

  // One replace per file, the panel file last: until it names the new numbering, a Start
  // that is cut short finds the old one and matches again.
  std::map<std::string, std::vector<const KeyWrite*>> byFile;
  for (const KeyWrite& w : move.writes)
    if (w.file != panelFileName) byFile[w.file].push_back(&w);
  for (const auto& [file, writes] : byFile) {
    IniEdit edit(joinPath(folder, file), panelIniKind(file, panelName) == PanelIniKind::Placement
                                             ? FlagStyle::TrueFalse
                                             : FlagStyle::OneZero);
    for (const KeyWrite* w : writes) edit.writeString(w->section, w->key, w->value);
    edit.commit();
  }
  IniEdit panel(joinPath(folder, panelFileName), FlagStyle::OneZero);
  panel.writeString("Config", "PanelMonitor", move.panelMonitor);
  writeMonitorSizes(panel, present);
  writeMonitorIdentities(panel, present);
  panel.writeInteger("Config", "FallbackMonitor", move.fallbackMonitor);
  panel.commit();

  state.PanelMonitor = move.panelMonitor;
  state.Screens = present;
  state.FallbackMonitor = move.fallbackMonitor;
  state.Monitors = MonitorTable{};
  state.Monitors.Count = static_cast<std::int32_t>(present.size());
  for (std::size_t i = 0; i < present.size() && i < 4; ++i) {
    state.Monitors.Widths[i] = present[i].width;
    state.Monitors.Heights[i] = present[i].height;
  }
  return move;
}

}  // namespace vantrel
