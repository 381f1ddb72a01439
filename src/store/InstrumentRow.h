#pragma once
// One row of the instrument list, kept in about the room its text takes.
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vantrel {

// A view of one field of a row. It reads as a string where one is needed (as an argument,
// or joined into a message), which copies the text; compared or searched, it copies nothing.
class FieldText : public std::string_view {
 public:
  using std::string_view::string_view;
  constexpr FieldText(std::string_view v) noexcept : std::string_view(v) {}  // NOLINT
  operator std::string() const { return std::string(data(), size()); }       // NOLINT
  std::string str() const { return std::string(data(), size()); }
};

inline std::string operator+(std::string a, FieldText b) {
  a.append(b);
  return a;
}
inline std::string operator+(FieldText a, const std::string& b) { return a.str() + b; }
inline std::string operator+(const char* a, FieldText b) { return std::string(a).append(b); }
inline std::string operator+(FieldText a, const char* b) { return a.str() + b; }
inline std::string operator+(FieldText a, FieldText b) { return a.str().append(b); }

// One row of lvInstruments: check box, caption and six columns, in the order the list
// shows them and the instrument list file stores them.
//
// A panel may hold thousands of rows, so a row is a check box and one heap block: the
// seven fields' lengths (a byte each below 128) followed by their text. A row with every
// field empty holds no block. Moving a row moves one pointer; a setter builds a new block,
// so a view of a row's field is valid until that row is changed.
class InstrumentRow {
 public:
  static constexpr std::size_t kFieldCount = 7;

  bool Checked = false;

  InstrumentRow() = default;
  InstrumentRow(bool checked, std::string_view caption, std::string_view port = {},
                std::string_view pathName = {}, std::string_view group = {},
                std::string_view flightSimPort = {}, std::string_view size = {},
                std::string_view instNo = {});
  InstrumentRow(const InstrumentRow& other);
  InstrumentRow& operator=(const InstrumentRow& other);
  InstrumentRow(InstrumentRow&&) noexcept = default;
  InstrumentRow& operator=(InstrumentRow&&) noexcept = default;
  ~InstrumentRow() = default;

  FieldText caption() const { return field(0); }
  FieldText port() const { return field(1); }  // "App" for an application row
  FieldText pathName() const { return field(2); }
  // The multicast group; an application row keeps its parameters here.
  FieldText group() const { return field(3); }
  FieldText flightSimPort() const { return field(4); }
  FieldText size() const { return field(5); }
  FieldText instNo() const { return field(6); }

  void setCaption(std::string_view v) { setField(0, v); }
  void setPort(std::string_view v) { setField(1, v); }
  void setPathName(std::string_view v) { setField(2, v); }
  void setGroup(std::string_view v) { setField(3, v); }
  void setFlightSimPort(std::string_view v) { setField(4, v); }
  void setSize(std::string_view v) { setField(5, v); }
  void setInstNo(std::string_view v) { setField(6, v); }

  bool isApplication() const { return port() == "App"; }
  FieldText parameters() const { return group(); }
  // The six columns after the caption, as the list view shows them.
  std::array<std::string, 6> columns() const;
  void setColumns(const std::array<std::string_view, 6>& c);

  // Field i of caption, port, path, group, simulator port, size and number.
  FieldText field(std::size_t i) const;
  void setField(std::size_t i, std::string_view v);
  void setFields(const std::array<std::string_view, kFieldCount>& f);
  // The heap bytes the row's text takes (its block's size).
  std::size_t blockSize() const;

  bool operator==(const InstrumentRow& other) const;

 private:
  std::array<std::string_view, kFieldCount> fields() const;

  std::unique_ptr<char[]> block_;
};

}  // namespace vantrel
