#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "vantrel/Instrument.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vantrel::instrument {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMaxIniBytes = 1 << 20;

std::string env(const char* name) {
#ifdef _WIN32
  // The environment in UTF-16, so a user name outside the code page still finds its folder.
  std::wstring wname;
  for (const char* c = name; *c != '\0'; ++c) wname += static_cast<wchar_t>(*c);
  wchar_t buffer[32768];
  const DWORD n = GetEnvironmentVariableW(wname.c_str(), buffer, 32768);
  if (n == 0 || n >= 32768) return {};
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(std::max(bytes, 0)), '\0');
  if (bytes > 0)
    WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), out.data(), bytes, nullptr,
                        nullptr);
  return out;
#else
  const char* v = std::getenv(name);
  return v != nullptr ? std::string(v) : std::string();
#endif
}

fs::path pathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A line without its line end.
std::string_view body(const std::string& line) {
  std::string_view v(line);
  while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.remove_suffix(1);
  return v;
}

// "[Name]" gives true and the name.
bool sectionOf(std::string_view line, std::string& name) {
  line = trim(line);
  if (line.size() < 2 || line.front() != '[') return false;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return false;
  name = lower(trim(line.substr(1, close - 1)));
  return true;
}

bool keyOf(std::string_view line, std::string& key, std::string_view& value) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = lower(trim(line.substr(0, eq)));
  value = trim(line.substr(eq + 1));
  return !key.empty() && key[0] != ';';
}

}  // namespace

std::string dataFolder() {
#ifdef _WIN32
  const std::string base = env("APPDATA");
  return base.empty() ? std::string() : base + "\\Quorvane\\Dexalune";
#else
  std::string base = env("APPDATA");
  if (base.empty()) {
    const std::string xdg = env("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg[0] == '/') {
      base = xdg;
    } else if (!env("HOME").empty()) {
      base = env("HOME") + "/.config";
    }
  }
  return base.empty() ? std::string() : base + "/Quorvane/Dexalune";
#endif
}

std::string panelFolder(const std::string& panelName) {
  const std::string data = dataFolder();
  if (data.empty() || panelName.empty()) return {};
#ifdef _WIN32
  return data + "\\Panel_" + panelName;
#else
  return data + "/Panel_" + panelName;
#endif
}

std::string fileStem(const std::string& programPath) {
  std::string name = programPath;
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name = name.substr(0, dot);
  return name.size() > 2 ? name.substr(2) : std::string();
}

std::string placementPath(const CommandLine& args) {
  const std::string folder = panelFolder(args.PanelName);
  const std::string stem = fileStem(args.Program);
  if (folder.empty() || stem.empty() || args.InstanceNumber < 1) return {};
#ifdef _WIN32
  const char* sep = "\\";
#else
  const char* sep = "/";
#endif
  return folder + sep + stem + std::to_string(args.InstanceNumber) + ".ini";
}

// ---------------------------------------------------------------- IniText

IniText::IniText(std::string path) : path_(std::move(path)) {
  if (path_.empty()) return;
  std::error_code ec;
  const fs::path p = pathOf(path_);
  const auto size = fs::file_size(p, ec);
  if (ec) return;
  if (size > kMaxIniBytes) {
    tooLarge_ = true;
    return;
  }
  std::ifstream in(p, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.size() > kMaxIniBytes) {
    tooLarge_ = true;
    return;
  }
  if (text.find("\r\n") == std::string::npos && text.find('\n') != std::string::npos) eol_ = "\n";
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines_.push_back(text.substr(start, end - start));
    start = end;
  }
}

bool IniText::read(const std::string& section, const std::string& key, std::string& value) const {
  const std::string s = lower(section), k = lower(key);
  bool inSection = false, seenSection = false;
  std::string name, lineKey;
  std::string_view v;
  for (const std::string& line : lines_) {
    if (sectionOf(body(line), name)) {
      if (seenSection && inSection) return false;  // only the first section of a name counts
      inSection = name == s;
      seenSection = seenSection || inSection;
      continue;
    }
    if (inSection && keyOf(body(line), lineKey, v) && lineKey == k) {
      const std::size_t nul = v.find('\0');
      if (nul != std::string_view::npos) v = v.substr(0, nul);
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
      value = std::string(v);
      return true;
    }
  }
  return false;
}

std::string IniText::get(const std::string& section, const std::string& key,
                         const std::string& fallback) const {
  std::string v;
  return read(section, key, v) ? v : fallback;
}

void IniText::set(const std::string& section, const std::string& key, const std::string& value) {
  const std::string s = lower(section), k = lower(key);
  const std::string line = key + "=" + value + eol_;
  std::size_t sectionAt = lines_.size(), lastOfSection = lines_.size();
  bool inSection = false;
  std::string name, lineKey;
  std::string_view v;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (sectionOf(body(lines_[i]), name)) {
      if (inSection) break;
      inSection = name == s;
      if (inSection) sectionAt = lastOfSection = i;
      continue;
    }
    if (!inSection) continue;
    if (keyOf(body(lines_[i]), lineKey, v) && lineKey == k) {
      lines_[i] = line;
      return;
    }
    if (!trim(body(lines_[i])).empty()) lastOfSection = i;
  }
  // A last line without its line end gets one before anything follows it.
  if (!lines_.empty() && lines_.back().back() != '\n') lines_.back() += eol_;
  if (sectionAt == lines_.size()) {
    lines_.push_back("[" + section + "]" + eol_);
    lines_.push_back(line);
    return;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastOfSection + 1), line);
}

bool IniText::save() const {
  if (path_.empty() || tooLarge_) return false;
  const fs::path p = pathOf(path_);
  std::error_code ec;
  if (!fs::is_directory(p.parent_path(), ec)) return false;
  std::string text;
  for (const std::string& l : lines_) text += l;
  fs::path temp = p;
  temp += ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
      fs::remove(temp, ec);
      return false;
    }
  }
  fs::rename(temp, p, ec);
  if (ec) {
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- Placement

namespace {

bool readInt(const IniText& ini, const char* section, const char* key, long min, long max,
             int& out) {
  std::string text;
  if (!ini.read(section, key, text)) return false;
  double v = 0;
  if (!parseDecimal(text, v) || v != std::floor(v) || v < static_cast<double>(min) ||
      v > static_cast<double>(max))
    return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

Placement readPlacement(const std::string& path) {
  Placement p;
  if (path.empty()) return p;
  std::error_code ec;
  p.Exists = fs::exists(pathOf(path), ec);
  const IniText ini(path);
  readInt(ini, "Position", "Monitor", 0, 255, p.Monitor);
  readInt(ini, "Position", "X", -100000, 100000, p.X);
  readInt(ini, "Position", "Y", -100000, 100000, p.Y);
  p.IsLocked = lower(ini.get("Position", "IsLocked")) == "true";
  double scale = 0;
  if (parseDecimal(ini.get("Size", "ScaleSize"), scale) && scale > 0) {
    p.ScaleSize = std::clamp(scale, 0.25, 5.0);
    p.HasScaleSize = true;
  }
  return p;
}

bool writePlacement(const std::string& path, const Placement& p) {
  IniText ini(path);
  ini.set("Position", "Monitor", std::to_string(p.Monitor));
  ini.set("Position", "X", std::to_string(p.X));
  ini.set("Position", "Y", std::to_string(p.Y));
  ini.set("Position", "IsLocked", p.IsLocked ? "True" : "False");
  ini.set("Size", "ScaleSize", scaleText(p.ScaleSize));
  return ini.save();
}

std::string scaleText(double scale) {
  if (!std::isfinite(scale) || scale < 0) scale = 1;
  const long hundredths = std::lround(std::min(scale, 1e6) * 100);
  std::string s = std::to_string(hundredths / 100);
  const long rest = hundredths % 100;
  if (rest != 0) {
    s += '.';
    s += static_cast<char>('0' + rest / 10);
    if (rest % 10 != 0) s += static_cast<char>('0' + rest % 10);
  }
  return s;
}

}  // namespace vantrel::instrument
