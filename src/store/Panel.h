#pragma once
// What the main window keeps of the loaded panel.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Ui.h"
#include "store/InstrumentRow.h"

namespace vantrel {

// Monitor count and the dimensions of monitors 0 to 3.
struct MonitorTable {
  std::int32_t Count = 0;
  std::array<std::int32_t, 4> Widths{};
  std::array<std::int32_t, 4> Heights{};
};

struct PanelState {
  std::string PanelMonitor = "0";
  bool ShowBackground = true;
  bool ShowBezels = true;
  bool EnableLighting = false;
  MonitorTable Monitors{1, {}, {}};
  // Every monitor of the last layout save with what the system said of it, numbered as the
  // panel's files number them; empty for a panel saved without (handled as before).
  std::vector<MonitorInfo> Screens;
  // Where a Start puts the instruments of a monitor of Screens that is missing: another
  // monitor of Screens, or -1: they are not started.
  std::int32_t FallbackMonitor = 0;
};

// The instrument list, kept sorted by caption with the locale-aware comparison.
class InstrumentList {
 public:
  const std::vector<InstrumentRow>& rows() const { return rows_; }
  std::vector<InstrumentRow>& rows() { return rows_; }
  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  void clear() { rows_.clear(); }
  // Adds a row in its place (after the rows of an equal caption); returns its index.
  std::size_t add(InstrumentRow row);
  // Adds rows and sorts the list once: the same order as adding them one by one, in the
  // given order (equal captions keep the order they came in).
  void append(std::vector<InstrumentRow> rows);
  // Sets a row's caption and moves the row to its place; returns the row's new index.
  std::size_t setCaption(std::size_t index, std::string_view caption);
  void sort();

 private:
  std::vector<InstrumentRow> rows_;
};

}  // namespace vantrel
