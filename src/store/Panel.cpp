#include "store/Panel.h"

#include <algorithm>

#include "platform/Text.h"

namespace vantrel {

namespace {

bool captionBefore(const InstrumentRow& a, const InstrumentRow& b) {
  return compareCaptions(a.Caption, b.Caption) < 0;
}

}  // namespace

void InstrumentList::sort() { std::stable_sort(rows_.begin(), rows_.end(), captionBefore); }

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
  rows_.reserve(rows_.size() + rows.size());
  for (InstrumentRow& row : rows) rows_.push_back(std::move(row));
  sort();
}

std::size_t InstrumentList::setCaption(std::size_t index, const std::string& caption) {
  InstrumentRow row = std::move(rows_.at(index));
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
  row.Caption = caption;
  return add(std::move(row));
}

}  // namespace vantrel
