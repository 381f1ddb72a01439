// Start at login on XDG desktops: $XDG_CONFIG_HOME/autostart/vantrel.desktop (or
// ~/.config/autostart/vantrel.desktop).
#include "platform/Autostart.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/Paths.h"

namespace vantrel {

namespace {

// The line that marks an entry as the program's own, so a hand-made one is never removed.
const char* const kMarker = "X-Vantrel-Autostart=true";

std::filesystem::path entryPath() {
  std::filesystem::path config;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (xdg && *xdg == '/')
    config = xdg;
  else if (home && *home)
    config = std::filesystem::path(home) / ".config";
  else
    return {};
  return config / "autostart" / "vantrel.desktop";
}

// One argument of Exec: quoted when it holds a reserved character, with ", `, $ and the
// backslash escaped inside the quotes; then the string rules double every backslash.
std::string execArgument(const std::string& arg) {
  bool plain = !arg.empty();
  for (char c : arg)
    if (std::string(" \t\"'\\><~|&;$*?#()`").find(c) != std::string::npos) plain = false;
  std::string out;
  if (plain) {
    out = arg;
  } else {
    out = "\"";
    for (char c : arg) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  std::string escaped;
  for (char c : out) {
    if (c == '\\')
      escaped += "\\\\";
    else if (c == '%')
      escaped += "%%";
    else
      escaped += c;
  }
  return escaped;
}

bool readText(const std::filesystem::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(4096, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return true;
}

bool ours(const std::string& text) { return text.find(kMarker) != std::string::npos; }

}  // namespace

std::string autostartDesktopEntry(const AutostartTarget& target, bool startPanel) {
  std::string exec;
  if (!target.AppData.empty()) exec = "env " + execArgument("APPDATA=" + target.AppData) + " ";
  exec += execArgument(target.ExecutablePath);
  if (startPanel) exec += " start";
  return std::string(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=Vantrel\n"
             "Comment=Starts Vantrel at login\n"
             "Exec=") +
         exec +
         "\n"
         "Icon=vantrel\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n" +
         kMarker + "\n";
}

std::string autostartLocation() { return entryPath().string(); }

std::optional<AutostartEntry> readAutostart() {
  const auto path = entryPath();
  std::string text;
  if (path.empty() || !readText(path, text) || !ours(text)) return std::nullopt;
  AutostartEntry entry;
  const auto exec = text.find("\nExec=");
  if (exec != std::string::npos) {
    const std::string line = text.substr(exec + 6, text.find('\n', exec + 6) - exec - 6);
    entry.StartPanel = line.size() >= 6 && line.compare(line.size() - 6, 6, " start") == 0;
  }
  return entry;
}

std::string writeAutostart(const AutostartTarget& target, bool startPanel) {
  const auto path = entryPath();
  if (path.empty()) return "neither XDG_CONFIG_HOME nor HOME is set";
  for (const std::string* s : {&target.ExecutablePath, &target.AppData})
    if (s->find_first_of("\r\n") != std::string::npos)
      return "the program's path holds a line break";
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  const auto temporary = path.parent_path() / ".vantrel.desktop.tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << autostartDesktopEntry(target, startPanel);
    out.close();
    if (!out) {
      std::filesystem::remove(temporary, ec);
      return "Unable to write to " + path.string();
    }
  }
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    return "Unable to write to " + path.string();
  }
  return {};
}

std::string removeAutostart() {
  const auto path = entryPath();
  std::string text;
  if (path.empty() || !readText(path, text) || !ours(text)) return {};
  std::error_code ec;
  if (!std::filesystem::remove(path, ec) && ec) return "Unable to remove " + path.string();
  return {};
}

}  // namespace vantrel
