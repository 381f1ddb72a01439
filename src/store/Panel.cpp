#include "store/Panel.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "platform/Text.h"

namespace vantrel {

namespace {

bool captionBefore(const InstrumentRow& a, const InstrumentRow& b) {
  return compareCaptions(a.caption(), b.caption()) < 0;
}

}  // namespace

void InstrumentList::sort() {
  // Positions are sorted, not rows: a stable sort of the rows borrows a buffer of half the
  // list's size, positions a few bytes a row. The rows then move to their places in cycles.
  std::vector<std::uint32_t> order(rows_.size());
  std::iota(order.begin(), order.end(), 0U);
  std::stable_sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
    return captionBefore(rows_[a], rows_[b]);
  });
  std::vector<bool> placed(rows_.size());
  for (std::size_t start = 0; start < rows_.size(); ++start) {
    if (placed[start] || order[start] == start) continue;
    InstrumentRow held = std::move(rows_[start]);
    std::size_t at = start;
    while (order[at] != start) {
      rows_[at] = std::move(rows_[order[at]]);
      placed[at] = true;
      at = order[at];
    }
    rows_[at] = std::move(held);
    placed[at] = true;
  }
}

std::size_t InstrumentList::add(InstrumentRow row) {
  // The list is sorted, so the row goes after the last row that does not sort after it:
  // where a stable sort of the whole list would put it, found in log n comparisons.
  const auto at = std::upper_bound(rows_.begin(), rows_.end(), row, captionBefore);
  const auto index = at - rows_.begin();
  rows_.insert(at, std::move(row));
  return static_cast<std::size_t>(index);
}

void InstrumentList::append(std::vector<InstrumentRow> rows) {
  // The list is sorted and a stable sort keeps the rows already there before equal new
  // ones, so one sort at the end orders them as a sort after every row would.
  if (rows_.empty()) {
    rows_ = std::move(rows);
  } else {
    rows_.reserve(rows_.size() + rows.size());
    for (InstrumentRow& row : rows) rows_.push_back(std::move(row));
  }
  sort();
}

std::size_t InstrumentList::setCaption(std::size_t index, std::string_view caption) {
  InstrumentRow row = std::move(rows_.at(index));
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
  row.setCaption(caption);
  return add(std::move(row));
}

}  // namespace vantrel
