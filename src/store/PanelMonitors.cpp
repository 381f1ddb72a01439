#include "store/PanelMonitors.h"

#include <algorithm>

namespace vantrel {

namespace {

const char* const kConfig = "Config";
// Longer texts are no monitor's name; they are cut, so a line stays a line.
constexpr std::size_t kMaxText = 200;

std::string screenKey(std::size_t i, const char* what) {
  return "Screen_" + std::to_string(i) + "_" + what;
}

// One line of text, whatever the system reported.
std::string cleanText(const std::string& text) {
  std::string out = text.substr(0, kMaxText);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

}  // namespace

std::vector<MonitorInfo> readMonitorIdentities(const IniFile& ini) {
  std::vector<MonitorInfo> out;
  const std::int32_t count = ini.readInteger(kConfig, "No_of_Screens", 1);
  if (count <= 0 || count > kMaxPanelMonitors ||
      ini.readInteger(kConfig, "Screen_Identities", -1) != count)
    return out;
  for (std::int32_t n = 0; n < count; ++n) {
    const auto i = static_cast<std::size_t>(n);
    MonitorInfo m;
    m.left = ini.readInteger(kConfig, screenKey(i, "Left"), 0);
    m.top = ini.readInteger(kConfig, screenKey(i, "Top"), 0);
    m.width = ini.readInteger(kConfig, screenKey(i, "Width"), 0);
    m.height = ini.readInteger(kConfig, screenKey(i, "Height"), 0);
    m.name = ini.readString(kConfig, screenKey(i, "Name"), "");
    m.manufacturer = ini.readString(kConfig, screenKey(i, "Manufacturer"), "");
    m.model = ini.readString(kConfig, screenKey(i, "Model"), "");
    m.serialNumber = ini.readString(kConfig, screenKey(i, "Serial"), "");
    out.push_back(std::move(m));
  }
  return out;
}

void writeMonitorSizes(IniEdit& ini, const std::vector<MonitorInfo>& monitors) {
  ini.writeInteger(kConfig, "No_of_Screens", static_cast<std::int32_t>(monitors.size()));
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    ini.writeInteger(kConfig, screenKey(i, "Height"), monitors[i].height);
    ini.writeInteger(kConfig, screenKey(i, "Width"), monitors[i].width);
  }
}

void writeMonitorIdentities(IniEdit& ini, const std::vector<MonitorInfo>& monitors) {
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const MonitorInfo& m = monitors[i];
    ini.writeInteger(kConfig, screenKey(i, "Left"), m.left);
    ini.writeInteger(kConfig, screenKey(i, "Top"), m.top);
    ini.writeString(kConfig, screenKey(i, "Name"), cleanText(m.name));
    ini.writeString(kConfig, screenKey(i, "Manufacturer"), cleanText(m.manufacturer));
    ini.writeString(kConfig, screenKey(i, "Model"), cleanText(m.model));
    ini.writeString(kConfig, screenKey(i, "Serial"), cleanText(m.serialNumber));
  }
  ini.writeInteger(kConfig, "Screen_Identities", static_cast<std::int32_t>(monitors.size()));
}

std::int32_t readFallbackMonitor(const IniFile& ini) {
  const std::int32_t value = ini.readInteger(kConfig, "FallbackMonitor", 0);
  return value < kNoFallback || value >= kMaxPanelMonitors ? 0 : value;
}

}  // namespace vantrel
