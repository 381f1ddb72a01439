#include "store/IniFile.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace vantrel {

namespace {

constexpr std::size_t kMaxValueChars = 2047;
const std::string kBom = "\xEF\xBB\xBF";

struct Line {
  std::string text;  // decoded, without its line ending
  std::string raw;   // the bytes as stored, written back unchanged unless the line is
  std::string eol;   // "\r\n", "\n", "\r" or empty for a last line without one
};

Line makeLine(std::string bytes, std::string eol) {
  // Each line decides its own encoding: one Windows-1252 value must not turn the UTF-8
  // text of every other line into Windows-1252 when the file is next written.
  std::string text = decodeFileText(bytes);
  return Line{std::move(text), std::move(bytes), std::move(eol)};
}

// A line the program writes is stored in the host's 8-bit text, and held as reading those
// bytes back gives it, so a later key of the same edit finds what a new read would find.
Line newLine(const std::string& text, const std::string& eol) {
  return makeLine(encodeFileText(text), eol);
}

struct Document {
  std::string bom;
  std::vector<Line> lines;
};

std::string_view trimmedView(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

std::string trimBlanks(const std::string& s) { return std::string(trimmedView(s)); }

Document parse(const std::string& bytes) {
  Document doc;
  std::string body = bytes;
  if (body.compare(0, kBom.size(), kBom) == 0) {
    doc.bom = kBom;
    body.erase(0, kBom.size());
  }
  const std::string& text = body;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      doc.lines.push_back(makeLine(text.substr(start), ""));
      break;
    }
    std::size_t eolLen =
        (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
    doc.lines.push_back(makeLine(text.substr(start, end - start), text.substr(end, eolLen)));
    start = end + eolLen;
  }
  return doc;
}

std::string serialize(const Document& doc) {
  std::string out = doc.bom;
  for (const Line& l : doc.lines) out += l.raw + l.eol;
  return out;
}

// The section named by a header line, or nullopt when the line is no header. Views into
// the line: a lookup walks every line and must not copy each.
std::optional<std::string_view> sectionName(std::string_view line) {
  const std::string_view t = trimmedView(line);
  if (t.empty() || t[0] != '[') return std::nullopt;
  const std::size_t close = t.rfind(']');
  if (close == std::string_view::npos) return std::nullopt;
  return trimmedView(t.substr(1, close - 1));
}

// The key of a key line, or nullopt for comments and lines without "=".
std::optional<std::string_view> keyName(std::string_view line) {
  const std::string_view t = trimmedView(line);
  if (t.empty() || t[0] == ';') return std::nullopt;
  const std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return trimmedView(t.substr(0, eq));
}

struct Location {
  std::optional<std::size_t> section;  // header line of the first matching section
  std::optional<std::size_t> key;      // the key's line
};

// Only the first section of a name counts, for reading and writing alike: a later
// header of the same name and everything under it are passed over.
Location locate(const Document& doc, const std::string& section, const std::string& key) {
  Location loc;
  bool inSection = false;
  for (std::size_t i = 0; i < doc.lines.size(); ++i) {
    const std::string& text = doc.lines[i].text;
    if (auto name = sectionName(text)) {
      if (loc.section) break;
      inSection = sameTextIgnoreCase(*name, section);
      if (inSection) loc.section = i;
      continue;
    }
    if (!inSection) continue;
    if (auto k = keyName(text); k && sameTextIgnoreCase(*k, key)) {
      loc.key = i;
      return loc;
    }
  }
  return loc;
}

std::string unquote(std::string v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return v;
}

// Cuts after max characters, never inside one.
std::string limitChars(const std::string& s, std::size_t max) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (chars++ == max) return s.substr(0, i);
  }
  return s;
}

// A line break inside a name or value would end the line early and turn the rest into
// lines of their own; the break becomes a blank instead.
std::string singleLine(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

// What is written ends at a NUL, as what is read does.
std::string untilNul(const std::string& s) { return s.substr(0, s.find('\0')); }

// The value of the key on the given line.
std::string valueOn(const Document& doc, std::size_t line) {
  const std::string& text = doc.lines[line].text;
  std::string rest = text.substr(text.find('=') + 1);
  // A value ends at a NUL, as the text it came from would: what follows must never reach
  // a file path.
  rest = rest.substr(0, rest.find('\0'));
  const std::string value = unquote(trimBlanks(rest));
  return limitChars(value, kMaxValueChars);
}

std::string indexName(std::string_view section, std::string_view key) {
  std::string name;
  name.reserve(section.size() + key.size() + 1);
  name.append(section).append(1, '\n').append(key);
  return toLowerAscii(std::move(name));
}

// Each key's line as locate finds it (the first section of a name, the first key of a
// name in it), so reading many keys walks the lines once. No name holds a line break, so
// "section\nkey" names one pair.
std::unordered_map<std::string, std::size_t> indexKeys(const Document& doc) {
  std::unordered_map<std::string, std::size_t> index;
  std::unordered_set<std::string> sections;
  std::string section;
  bool counts = false;
  for (std::size_t i = 0; i < doc.lines.size(); ++i) {
    const std::string& text = doc.lines[i].text;
    if (auto name = sectionName(text)) {
      section = toLowerAscii(std::string(*name));
      counts = sections.insert(section).second;
      continue;
    }
    if (!counts) continue;
    if (auto k = keyName(text)) index.emplace(indexName(section, *k), i);
  }
  return index;
}

std::string lineEnding(const Document& doc) {
  for (const Line& l : doc.lines)
    if (!l.eol.empty()) return l.eol;
  return "\r\n";
}

bool isBlankLine(const Line& l) { return trimmedView(l.text).empty(); }

Document loadForWrite(const std::string& path) {
  std::string bytes;
  if (readFileBytes(path, bytes, FileKind::Ini)) return parse(bytes);
  // A file that is there but cannot be read must not be replaced by one holding only the
  // keys written now.
  std::error_code ec;
  if (std::filesystem::exists(fsPath(path), ec) || ec) throw writeError(path);
  return Document{};
}

// One key written into the document as the file's rules say.
void applyWrite(Document& doc, const std::string& section, const std::string& key,
                const std::string& value) {
  const std::string sect = singleLine(untilNul(section));
  const std::string k = singleLine(untilNul(key));
  const std::string keyLine = k + "=" + singleLine(untilNul(value));
  const std::string eol = lineEnding(doc);
  const Location loc = locate(doc, sect, k);

  if (loc.key) {
    doc.lines[*loc.key] = newLine(keyLine, doc.lines[*loc.key].eol);
  } else if (loc.section) {
    // After the last non-blank line of the section, so blank lines before the next
    // section stay where they are.
    std::size_t last = *loc.section;
    for (std::size_t i = *loc.section + 1; i < doc.lines.size(); ++i) {
      if (sectionName(doc.lines[i].text)) break;
      if (!isBlankLine(doc.lines[i])) last = i;
    }
    if (doc.lines[last].eol.empty()) doc.lines[last].eol = eol;
    // Ended as the line it follows: a lone CR before a line that is only a LF would read
    // back as one CR LF, and that blank line would be gone.
    const std::string after = doc.lines[last].eol;
    doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(last + 1),
                     newLine(keyLine, after));
  } else {
    if (!doc.lines.empty() && doc.lines.back().eol.empty()) doc.lines.back().eol = eol;
    doc.lines.push_back(newLine("[" + sect + "]", eol));
    doc.lines.push_back(newLine(keyLine, eol));
  }
}

std::string flagText(FlagStyle flags, bool value) {
  switch (flags) {
    case FlagStyle::YesNo:
      return value ? "yes" : "no";
    case FlagStyle::OneZero:
      return value ? "1" : "0";
    case FlagStyle::TrueFalse:
      return value ? "True" : "False";
  }
  return value ? "1" : "0";
}

}  // namespace

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "0x" and up to 32 bits of hexadecimal digits after it; nullopt for anything else.
std::optional<std::uint32_t> profileHex(const std::string& s) {
  std::uint32_t v = 0;
  for (std::size_t i = 2; i < s.size(); ++i) {
    const int d = hexValue(s[i]);
    if (d < 0) return std::nullopt;
    // More than 32 bits is no integer here, as a decimal value past the range is not.
    if (v > 0x0FFFFFFFu) return std::nullopt;
    v = v * 16u + static_cast<unsigned>(d);
  }
  return v;
}

}  // namespace

bool parseProfileInteger(const std::string& text, std::int32_t& value) {
  const std::string s = unquote(trimBlanks(text));
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    const std::optional<std::uint32_t> v = profileHex(s);
    if (!v) return false;
    value = static_cast<std::int32_t>(*v);
    return true;
  }
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i >= s.size()) return false;
  std::int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

// What the first read of an object found: the file's bytes, its lines and where its keys
// stand, or no file.
struct IniFile::Cached {
  std::string bytes;
  std::optional<Document> doc;
  std::unordered_map<std::string, std::size_t> keys;
};

// The last few small files read, parsed. A Start reads the same settings and panel file
// each time; bytes that match what was parsed before need no second parse.
namespace {
constexpr std::size_t kMaxParsedBytes = 64 * 1024;
constexpr std::size_t kMaxParsedFiles = 8;
}  // namespace

std::shared_ptr<const IniFile::Cached> IniFile::parsed(const std::string& path) {
  static std::mutex parsedMutex;
  static std::vector<std::pair<std::string, std::shared_ptr<const Cached>>> parsedFiles;
  auto cached = std::make_shared<Cached>();
  if (!readFileBytes(path, cached->bytes, FileKind::Ini)) return cached;
  {
    const std::lock_guard<std::mutex> lock(parsedMutex);
    for (const auto& [p, c] : parsedFiles)
      if (p == path && c->bytes == cached->bytes) return c;
  }
  cached->doc = parse(cached->bytes);
  cached->keys = indexKeys(*cached->doc);
  if (cached->bytes.size() <= kMaxParsedBytes) {
    const std::lock_guard<std::mutex> lock(parsedMutex);
    std::erase_if(parsedFiles, [&](const auto& entry) { return entry.first == path; });
    if (parsedFiles.size() >= kMaxParsedFiles) parsedFiles.erase(parsedFiles.begin());
    parsedFiles.emplace_back(path, cached);
  }
  return cached;
}

IniFile::IniFile(std::string path, FlagStyle flags) : path_(std::move(path)), flags_(flags) {}

std::optional<std::string> IniFile::lookup(const std::string& section,
                                           const std::string& key) const {
  if (!cache_) cache_ = parsed(path_);
  if (!cache_->doc) return std::nullopt;
  const auto at = cache_->keys.find(indexName(section, key));
  if (at == cache_->keys.end()) return std::nullopt;
  return valueOn(*cache_->doc, at->second);
}

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
  return lookup(section, key).value_or(defaultValue);
}

std::int32_t IniFile::readInteger(const std::string& section, const std::string& key,
                                  std::int32_t defaultValue) const {
  const auto text = lookup(section, key);
  std::int32_t value = 0;
  if (!text || !parseProfileInteger(*text, value)) return defaultValue;
  return value;
}

bool IniFile::readBool(const std::string& section, const std::string& key,
                       bool defaultValue) const {
  const auto text = lookup(section, key);
  if (!text) return defaultValue;
  switch (flags_) {
    case FlagStyle::YesNo:
      return *text == "yes";
    case FlagStyle::OneZero: {
      std::int32_t value = 0;
      return parseProfileInteger(*text, value) ? value != 0 : defaultValue;
    }
    case FlagStyle::TrueFalse:
      if (sameTextIgnoreCase(*text, "true")) return true;
      if (sameTextIgnoreCase(*text, "false")) return false;
      return defaultValue;
  }
  return defaultValue;
}

bool IniFile::keyExists(const std::string& section, const std::string& key) const {
  return lookup(section, key).has_value();
}

void IniFile::writeString(const std::string& section, const std::string& key,
                          const std::string& value) {
  cache_.reset();
  Document doc = loadForWrite(path_);
  applyWrite(doc, section, key, value);
  writeFileAtomic(path_, serialize(doc));
}

void IniFile::writeInteger(const std::string& section, const std::string& key, std::int32_t value) {
  writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(const std::string& section, const std::string& key, bool value) {
  writeString(section, key, flagText(flags_, value));
}

IniEdit::IniEdit(std::string path, FlagStyle flags) : path_(std::move(path)), flags_(flags) {}

void IniEdit::writeString(const std::string& section, const std::string& key,
                          const std::string& value) {
  writes_.push_back({section, key, value});
}

void IniEdit::writeInteger(const std::string& section, const std::string& key, std::int32_t value) {
  writeString(section, key, std::to_string(value));
}

void IniEdit::writeBool(const std::string& section, const std::string& key, bool value) {
  writeString(section, key, flagText(flags_, value));
}

void IniEdit::commit() {
  Document doc = loadForWrite(path_);
  for (const Write& w : writes_) applyWrite(doc, w.section, w.key, w.value);
  writeFileAtomic(path_, serialize(doc));
  writes_.clear();
}

}  // namespace vantrel
