#include "store/InstrumentFile.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <filesystem>
#include <system_error>

#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "store/PanelFolder.h"

namespace vantrel {

namespace {

constexpr std::size_t kFields = 8;

bool isBlankOrControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

// A line break inside a field would split its row in two and leave a file that no longer
// reads; it becomes a blank. A NUL would end the line on reading, so the field ends there.
void appendQuoted(std::string& out, std::string_view field) {
  out += '"';
  for (const char c : field) {
    if (c == '\0') break;
    if (c == '"') out += '"';
    out += (c == '\r' || c == '\n') ? ' ' : c;
  }
  out += '"';
}

const std::string kBom = "\xEF\xBB\xBF";

// Cuts text given in pieces into lines, handing each to a callback without copying it
// unless it spans two pieces: lines end at CR LF, LF or a lone CR; a last line without an
// end still counts. Stops when the callback says false.
class LineCutter {
 public:
  template <typename Each>
  bool feed(std::string_view piece, Each& each) {
    std::size_t start = 0;
    if (afterCr_ && !piece.empty()) {
      if (piece[0] == '\n') start = 1;
      afterCr_ = false;
    }
    for (;;) {
      const std::size_t end = piece.find_first_of("\r\n", start);
      if (end == std::string_view::npos) {
        line_.append(piece.substr(start));
        return true;
      }
      if (!line(piece.substr(start, end - start), each)) return false;
      start = end + 1;
      if (piece[end] != '\r') continue;
      if (start == piece.size())
        afterCr_ = true;
      else if (piece[start] == '\n')
        ++start;
    }
  }
  template <typename Each>
  bool finish(Each& each) {
    return line_.empty() || line({}, each);
  }

 private:
  template <typename Each>
  bool line(std::string_view tail, Each& each) {
    if (line_.empty()) return each(tail);
    line_.append(tail);
    const bool more = each(std::string_view(line_));
    line_.clear();
    return more;
  }

  std::string line_;
  bool afterCr_ = false;
};

// Turns lines into rows; the first fault stops it with problem set.
class RowReader {
 public:
  RowReader(bool decode, const std::string& path, std::vector<InstrumentRow>& rows,
            std::string& problem)
      : decode_(decode), path_(path), rows_(rows), problem_(problem) {}

  bool operator()(std::string_view raw) {
    ++number_;
    // Each line decides its own encoding, as the writer's lines do.
    const std::string line(raw);
    const std::vector<std::string> f = splitCommaText(decode_ ? decodeFileText(line) : line);
    if (f.size() < kFields) {
      problem_ = "Instrument list file " + path_ + " is damaged: line " + std::to_string(number_) +
                 " holds fewer than eight fields";
      return ok_ = false;
    }
    if (rows_.size() >= kMaxInstrumentRows) {
      problem_ = "Instrument list file " + path_ + " holds more than " +
                 std::to_string(kMaxInstrumentRows) + " rows, the most a panel may have";
      return ok_ = false;
    }
    // Grown by half rather than doubled: fewer slots stand empty once the rows are read.
    if (rows_.size() == rows_.capacity())
      rows_.reserve(std::min(kMaxInstrumentRows, rows_.size() + rows_.size() / 2 + 16));
    rows_.emplace_back(f[3] == "Y", f[0], f[1], f[2], f[4], f[5], f[6], f[7]);
    return true;
  }
  bool ok() const { return ok_; }

 private:
  bool decode_;
  const std::string& path_;
  std::vector<InstrumentRow>& rows_;
  std::string& problem_;
  std::size_t number_ = 0;
  bool ok_ = true;
};

bool parseLines(const std::string& text, bool decode, const std::string& path, InstrumentList& list,
                std::string& problem) {
  // Room for the rows at once: growing by doubling would hold up to twice their size.
  std::vector<InstrumentRow> rows;
  const auto lineEnds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  rows.reserve(std::min(lineEnds + 1, kMaxInstrumentRows));
  RowReader reader(decode, path, rows, problem);
  LineCutter cutter;
  if (cutter.feed(text, reader)) cutter.finish(reader);
  // Sorted once when all rows are read: sorting after every row made long lists slow.
  list.append(std::move(rows));
  return reader.ok();
}

// Reads up to size bytes, fewer only at the file's end; -1 on a read error.
std::ptrdiff_t readPiece(ReadableFile& file, char* buffer, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const std::ptrdiff_t n = file.read(buffer + got, size - got);
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<std::ptrdiff_t>(got);
}

// The file's rows read a piece at a time, so its text is never held whole next to them.
// False when the file cannot be read to its end (rows is then left as it was).
bool readRows(ReadableFile& file, RowReader& reader, std::vector<InstrumentRow>& rows) {
  constexpr std::size_t kPiece = 16 * 1024;
  const std::unique_ptr<char[]> buffer(new char[kPiece]);
  LineCutter cutter;
  bool first = true;
  for (;;) {
    const std::ptrdiff_t got = readPiece(file, buffer.get(), kPiece);
    if (got < 0) {
      rows.clear();
      return false;
    }
    std::string_view piece(buffer.get(), static_cast<std::size_t>(got));
    // A byte-order mark is no part of the first caption.
    if (first && piece.substr(0, kBom.size()) == kBom) piece.remove_prefix(kBom.size());
    first = false;
    if (!cutter.feed(piece, reader)) return true;
    if (static_cast<std::size_t>(got) < kPiece) break;
  }
  cutter.finish(reader);
  return true;
}

bool hasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

bool isFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(fsPath(path), ec);
}

// The name of a file in folder equal to fileName (letter case aside), or empty.
std::string findFileIn(const std::string& folder, const std::string& fileName) {
  if (fileName.empty()) return {};
  for (const std::string& entry : listEntries(folder, fileName)) {
    // A wildcard in a stored name is no pattern: only the name itself counts.
    if (hasWildcard(fileName) && entry != fileName) continue;
    if (isFile(joinPath(folder, entry))) return entry;
  }
  return {};
}

}  // namespace

std::string instrumentFilePath(const std::string& iniPath, const std::string& name) {
  return joinPath(panelFolderPath(iniPath, name), name + ".cfg");
}

std::vector<std::string> splitCommaText(const std::string& input) {
  // A NUL ends the line, as it ends the text the rules were made for.
  const std::string line = input.substr(0, input.find('\0'));
  std::vector<std::string> fields;
  std::size_t p = 0;
  const std::size_t n = line.size();
  auto skipBlanks = [&] {
    while (p < n && isBlankOrControl(line[p])) ++p;
  };
  skipBlanks();
  while (p < n) {
    std::string field;
    if (line[p] == '"') {
      field = readQuoted(line, p);
    } else {
      const std::size_t start = p;
      while (p < n && !isBlankOrControl(line[p]) && line[p] != ',') ++p;
      field = line.substr(start, p - start);
    }
    fields.push_back(std::move(field));
    skipBlanks();
    if (p < n && line[p] == ',') {
      ++p;
      if (p == n) fields.emplace_back();
      skipBlanks();
    }
  }
  return fields;
}

std::array<std::string, 8> instrumentFields(const InstrumentRow& row) {
  const std::string check = row.Checked ? "Y" : "N";
  const auto text = [](std::string_view v) { return std::string(v); };
  if (row.isApplication())
    return {text(row.caption()),
            text(row.port()),
            text(row.pathName()),
            check,
            text(row.parameters()),
            "",
            "",
            ""};
  return {text(row.caption()), text(row.port()),          text(row.pathName()), check,
          text(row.group()),   text(row.flightSimPort()), text(row.size()),     text(row.instNo())};
}

namespace {

void appendLine(std::string& out, const InstrumentRow& row, const std::string& multicastGroup,
                const std::string& flightSimPort) {
  const bool app = row.isApplication();
  const std::string_view fields[8] = {row.caption(),
                                      row.port(),
                                      row.pathName(),
                                      row.Checked ? "Y" : "N",
                                      app ? row.parameters() : std::string_view(multicastGroup),
                                      app ? std::string_view() : std::string_view(flightSimPort),
                                      app ? std::string_view() : row.size(),
                                      app ? std::string_view() : row.instNo()};
  for (std::size_t i = 0; i < 8; ++i) {
    if (i) out += ',';
    appendQuoted(out, fields[i]);
  }
}

}  // namespace

std::string instrumentLine(const InstrumentRow& row, const std::string& multicastGroup,
                           const std::string& flightSimPort) {
  std::string line;
  appendLine(line, row, multicastGroup, flightSimPort);
  return line;
}

std::string instrumentFileText(const InstrumentList& list, const std::string& multicastGroup,
                               const std::string& flightSimPort) {
  std::string text;
  for (const InstrumentRow& row : list.rows()) {
    appendLine(text, row, multicastGroup, flightSimPort);
    text += "\r\n";
  }
  return text;
}

std::string parseInstrumentText(const std::string& text, const std::string& path,
                                InstrumentList& list) {
  std::string problem;
  parseLines(text, false, path, list, problem);
  return problem;
}

std::string readInstrumentFile(const std::string& path, InstrumentList& list) {
  std::string problem;
  std::vector<InstrumentRow> rows;
  RowReader reader(true, path, rows, problem);
  try {
    ReadableFile file;
    if (!file.open(toHostPath(path), FileKind::InstrumentList) || !readRows(file, reader, rows)) {
      return "Instrument list file " + path + (isFile(path) ? " cannot be read" : " is missing");
    }
  } catch (const Error& e) {
    // A pipe, device or socket in its place, or a file far larger than any panel's.
    return e.what();
  }
  list.append(std::move(rows));
  return problem;
}

void saveInstrumentFile(const std::string& iniPath, const std::string& name,
                        const InstrumentList& list, const std::string& multicastGroup,
                        const std::string& flightSimPort) {
  if (name.empty()) return;
  const std::string path = instrumentFilePath(iniPath, name);
  // Encoded a line at a time: the list's text is held once, not a second time encoded.
  std::string bytes, line;
  for (const InstrumentRow& row : list.rows()) {
    line.clear();
    appendLine(line, row, multicastGroup, flightSimPort);
    line += "\r\n";
    bytes += encodeFileText(line);
  }
  // Every Start saves the list, which seldom changes: a plain file known to hold these
  // bytes already needs neither its folder nor a link looked for.
  if (saveChangesNothing(toHostPath(path), bytes)) return;
  const std::string folder = panelFolderPath(iniPath, name);
  std::error_code ec;
  if (!std::filesystem::is_directory(fsPath(folder), ec)) {
    std::filesystem::create_directory(fsPath(folder), ec);
    if (ec) throw writeError(path);
  }
  // A link of that name is taken away: the list is written into the panel folder only.
  if (!removeLinkAt(path)) throw writeError(path);
  writeFileAtomic(toHostPath(path), bytes);
}

void CheckInstrumentFiles(const std::string& appPath, InstrumentList& list, Ui& ui) {
  for (InstrumentRow& row : list.rows()) {
    if (row.isApplication()) continue;
    std::string path(row.pathName());
    // A path that leaves the program folder names no catalog instrument: it is looked for
    // by its file name in the sets, like a moved one.
    if (!isPathBelow(path) || !isFile(joinPath(appPath, path))) {
      const std::string fileName = extractFileName(path);
      bool moved = false;
      for (const std::string& set : listEntries(appPath, "Instruments_*")) {
        const std::string hit = findFileIn(joinPath(appPath, set), fileName);
        if (hit.empty()) continue;
        path = set + "\\" + hit;
        row.setPathName(path);
        moved = true;
        break;
      }
      if (!moved)
        ui.messageBox(MsgType::Error,
                      "Missing instrument file for " + std::string(row.caption()) + "\n\r" +
                          "Did you install all instument add-ons?",
                      MsgButtons::OK);
    }
    // A port that is no number is left alone; the rows after it are still checked.
    int port = 0;
    if (tryStrToInt(std::string(row.port()), port) && port > 47000 && port < 47100)
      row.setPort("47000");
  }
}

}  // namespace vantrel
