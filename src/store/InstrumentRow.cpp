/*
 * Keeps a row's seven text fields in one heap block: each field's length as a variable-length
 * number, then all the texts back to back. setFields is the only place a block is built; setField
 * and setColumns read the current fields as views and hand a changed array to it. Every reader
 * decodes the lengths from the block's start on each call and copies no text. A row whose fields
 * are all empty holds no block, which readers treat as seven empty fields.
 */
#include "store/InstrumentRow.h"

#include <cstring>
#include <stdexcept>

namespace vantrel {

namespace {

// Lengths are written seven bits a byte, low bits first; a set top bit says more follow.
std::size_t lengthBytes(std::size_t n) {
  // For n = 300, one shift leaves 2, which is below 0x80, so the length takes two bytes.
  std::size_t bytes = 1;
  while (n >= 0x80) {
    n >>= 7;
    ++bytes;
  }
  return bytes;
}

// 300 is written as 0xAC (its low seven bits, 44, with the top bit set) and then 0x02.
char* putLength(char* out, std::size_t n) {
  while (n >= 0x80) {
    *out++ = static_cast<char>((n & 0x7F) | 0x80);
    n >>= 7;
  }
  *out++ = static_cast<char>(n);
  return out;
}

// Leaves in just past the length; the bytes 0xAC, 0x02 give 44 | 2 << 7 = 300.
std::size_t getLength(const char*& in) {
  std::size_t n = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto b = static_cast<unsigned char>(*in++);
    n |= static_cast<std::size_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) return n;
  }
}

}  // namespace

InstrumentRow::InstrumentRow(bool checked, std::string_view caption, std::string_view port,
                             std::string_view pathName, std::string_view group,
                             std::string_view flightSimPort, std::string_view size,
                             std::string_view instNo)
    : Checked(checked) {
  setFields({caption, port, pathName, group, flightSimPort, size, instNo});
}

InstrumentRow::InstrumentRow(const InstrumentRow& other) : Checked(other.Checked) {
  // A row without a block is copied as one without a block, so an empty row takes no heap.
  if (!other.block_) return;
  const std::size_t n = other.blockSize();
  block_.reset(new char[n]);
  std::memcpy(block_.get(), other.block_.get(), n);
}

InstrumentRow& InstrumentRow::operator=(const InstrumentRow& other) {
  // The copy is made first and then moved in, so if its allocation throws this row keeps its old
  // block.
  if (this != &other) *this = InstrumentRow(other);
  return *this;
}

std::array<std::string_view, InstrumentRow::kFieldCount> InstrumentRow::fields() const {
  std::array<std::string_view, kFieldCount> out{};
  if (!block_) return out;
  const char* in = block_.get();
  std::array<std::size_t, kFieldCount> lengths{};
  // All seven lengths come before any text, so they must all be read before the first text's start
  // is known.
  for (std::size_t& n : lengths) n = getLength(in);
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    out[i] = std::string_view(in, lengths[i]);
    in += lengths[i];
  }
  return out;
}

FieldText InstrumentRow::field(std::size_t i) const {
  if (i >= kFieldCount) throw std::out_of_range("instrument row field");
  if (!block_) return {};
  const char* in = block_.get();
  std::size_t skip = 0, length = 0;
  // Lengths after i are still read, because the texts begin only after the seventh length.
  for (std::size_t k = 0; k < kFieldCount; ++k) {
    const std::size_t n = getLength(in);
    if (k < i) skip += n;
    if (k == i) length = n;
  }
  return std::string_view(in + skip, length);
}

std::size_t InstrumentRow::blockSize() const {
  if (!block_) return 0;
  const char* in = block_.get();
  std::size_t text = 0;
  for (std::size_t k = 0; k < kFieldCount; ++k) text += getLength(in);
  // After the loop, in stands just past the length bytes, so their count plus the text lengths
  // gives the block's size.
  return static_cast<std::size_t>(in - block_.get()) + text;
}

void InstrumentRow::setFields(const std::array<std::string_view, kFieldCount>& f) {
  std::size_t size = 0;
  bool empty = true;
  for (const std::string_view v : f) {
    size += lengthBytes(v.size()) + v.size();
    empty = empty && v.empty();
  }
  // Built whole before the old block goes: f may view this row's own text.
  std::unique_ptr<char[]> block;
  if (!empty) {
    block.reset(new char[size]);
    char* out = block.get();
    for (const std::string_view v : f) out = putLength(out, v.size());
    for (const std::string_view v : f) {
      // An empty view may have a null data pointer, which must not be passed to memcpy.
      if (!v.empty()) std::memcpy(out, v.data(), v.size());
      out += v.size();
    }
  }
  block_ = std::move(block);
}

void InstrumentRow::setField(std::size_t i, std::string_view v) {
  if (i >= kFieldCount) throw std::out_of_range("instrument row field");
  std::array<std::string_view, kFieldCount> f = fields();
  f[i] = v;
  setFields(f);
}

std::array<std::string, 6> InstrumentRow::columns() const {
  const auto f = fields();
  return {std::string(f[1]), std::string(f[2]), std::string(f[3]),
          std::string(f[4]), std::string(f[5]), std::string(f[6])};
}

void InstrumentRow::setColumns(const std::array<std::string_view, 6>& c) {
  // This view points into the old block, which stays alive until setFields has built the new one.
  const std::string_view caption = field(0);
  setFields({caption, c[0], c[1], c[2], c[3], c[4], c[5]});
}

bool InstrumentRow::operator==(const InstrumentRow& other) const {
  // Compares the texts rather than the blocks, so two all-empty rows are equal whether or not they
  // hold a block.
  return Checked == other.Checked && fields() == other.fields();
}

}  // namespace vantrel
