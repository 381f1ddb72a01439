#include "platform/Files.h"
#include "platform/Paths.h"

#include "platform/Error.h"
#include "platform/HostText.h"
#include "platform/Text.h"

#include <system_error>

namespace vantrel {

namespace {

bool isDelim(char c) { return c == '/' || c == '\\'; }

bool globMatch(const std::u32string& name, const std::u32string& pattern) {
  std::size_t n = 0, p = 0;
  std::size_t starP = std::u32string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u32string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

}  // namespace

const char* const kSaveTempPrefix = ".~vantrel-save.";

bool isPlainFileName(const std::string& name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127 || c == '\\' || c == '/' || c == ':') return false;
  }
  // Windows drops trailing dots and blanks: ". ." and "..." would mean "." or "..".
  if (name.find_first_not_of(". ") == std::string::npos) return false;
  // Windows opens a device for these, whatever follows the first dot.
  const std::string base = toLowerAscii(trim(name.substr(0, name.find('.'))));
  if (base == "con" || base == "prn" || base == "aux" || base == "nul") return false;
  if (base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) &&
      base[3] >= '0' && base[3] <= '9')
    return false;
  return true;
}

bool isPathBelow(const std::string& relative) {
  if (relative.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = relative.find_first_of("\\/", start);
    const std::string part = relative.substr(start, end == std::string::npos ? end : end - start);
    // An empty part is a leading delimiter ("\\server", "/etc") or a doubled or trailing one.
    if (!isPlainFileName(part)) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

bool isPlainNumber(const std::string& text) {
  return !text.empty() && text.size() <= 9 &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

bool isQuotableArgument(const std::string& value) {
  for (const char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127 || c == '"') return false;
  }
  return value.empty() || value.back() != '\\';
}

bool removeLinkAt(const std::string& path) {
  std::error_code ec;
  const auto p = fsPath(path);
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(p, ec))) return true;
  return std::filesystem::remove(p, ec) && !ec;
}

bool isSaveTempName(const std::string& name) { return name.rfind(kSaveTempPrefix, 0) == 0; }

std::string joinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (a.back() == PathDelim) return a + b;
  return a + PathDelim + b;
}

std::string toHostPath(const std::string& stored) {
#ifdef _WIN32
  return stored;
#else
  std::string host = stored;
  for (char& c : host)
    if (c == '\\') c = '/';
  return host;
#endif
}

std::filesystem::path fsPath(const std::string& stored) {
  const std::string host = toHostPath(stored);
  return std::filesystem::path(std::u8string(host.begin(), host.end()));
}

std::string pathText(const std::filesystem::path& path) {
  const std::u8string u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

std::string extractFileName(const std::string& path) {
  std::size_t i = path.size();
  while (i > 0 && !isDelim(path[i - 1])) --i;
  return path.substr(i);
}

std::string extractFileExt(const std::string& path) {
  const std::string name = extractFileName(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string changeFileExt(const std::string& path, const std::string& ext) {
  return path.substr(0, path.size() - extractFileExt(path).size()) + ext;
}

bool matchesPattern(const std::string& name, const std::string& pattern) {
  // The enumeration treats "*.*" as every name, dotted or not.
  if (pattern == "*.*") return true;
  return globMatch(foldedCodePoints(name), foldedCodePoints(pattern));
}

std::vector<std::string> listEntries(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(fsPath(folder), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::u8string u8 = it->path().filename().u8string();
    std::string name(u8.begin(), u8.end());
    if (matchesPattern(name, pattern)) names.push_back(std::move(name));
  }
  return names;
}

std::uint64_t fileLimit(FileKind kind) {
  constexpr std::uint64_t MiB = 1024 * 1024;
  switch (kind) {
    case FileKind::Ini:
    case FileKind::Small:
      return 1 * MiB;
    case FileKind::InstrumentList:
      return 4 * MiB;
    case FileKind::Picture:
      return 256 * MiB;
    case FileKind::Archive:
      return 512 * MiB;
  }
  return 1 * MiB;
}

const char* fileKindName(FileKind kind) {
  switch (kind) {
    case FileKind::Ini:
      return "an INI file";
    case FileKind::InstrumentList:
      return "an instrument list file";
    case FileKind::Picture:
      return "a picture";
    case FileKind::Archive:
      return "a panel archive";
    case FileKind::Small:
      return "a file of its kind";
  }
  return "file";
}

std::string notRegularFileMessage(const std::string& path) {
  return path + " is not a regular file";
}

std::string fileTooLargeMessage(const std::string& path, FileKind kind) {
  return path + " is larger than " + std::to_string(fileLimit(kind) / (1024 * 1024)) +
         " MiB, the most " + fileKindName(kind) + " may hold";
}

bool readFileBytes(const std::string& path, std::string& bytes, FileKind kind) {
  if (kind == FileKind::Ini && recallFileBytes(path, bytes)) return true;
  ReadableFile file;
  if (!file.open(path, kind)) return false;
  std::string data(static_cast<std::size_t>(file.size()), '\0');
  std::size_t got = 0;
  while (got < data.size()) {
    const std::ptrdiff_t n = file.read(data.data() + got, data.size() - got);
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // A file that shrank since it was opened is read as far as it goes now.
  data.resize(got);
  if (kind == FileKind::Ini && got == file.size()) keepFileBytes(path, file, data);
  bytes = std::move(data);
  return true;
}

}  // namespace vantrel
