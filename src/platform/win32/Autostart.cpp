// Start at login on Windows: the value "Vantrel" of
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run.
#include "platform/Autostart.h"

#include <windows.h>

#include <string>

#include "platform/win32/Wide.h"

namespace vantrel {

namespace {

const wchar_t* const kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t* const kValue = L"Vantrel";

std::optional<std::wstring> readValue() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD type = 0, size = 0;
  std::optional<std::wstring> result;
  if (RegQueryValueExW(key, kValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && size < 65536) {
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &got) ==
        ERROR_SUCCESS) {
      text.resize(wcsnlen(text.c_str(), got / sizeof(wchar_t)));
      result = text;
    }
  }
  RegCloseKey(key);
  return result;
}

// The program's own value: its command line starts with a quoted path to Vantrel.exe.
bool ours(const std::wstring& text) {
  if (text.size() < 2 || text[0] != L'"') return false;
  const auto close = text.find(L'"', 1);
  if (close == std::wstring::npos) return false;
  const std::wstring path = text.substr(1, close - 1);
  const auto slash = path.find_last_of(L"\\/");
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  return _wcsicmp(name.c_str(), L"Vantrel.exe") == 0;
}

}  // namespace

std::string autostartDesktopEntry(const AutostartTarget&, bool) { return {}; }

std::string autostartLocation() {
  return "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Vantrel";
}

std::optional<AutostartEntry> readAutostart() {
  const auto value = readValue();
  if (!value || !ours(*value)) return std::nullopt;
  AutostartEntry entry;
  entry.StartPanel = value->size() >= 6 && value->compare(value->size() - 6, 6, L" start") == 0;
  return entry;
}

std::string writeAutostart(const AutostartTarget& target, bool startPanel) {
  std::wstring line = L"\"" + win32::widePath(target.ExecutablePath) + L"\"";
  if (startPanel) line += L" start";
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr);
  if (rc == ERROR_SUCCESS) {
    rc = RegSetValueExW(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(line.c_str()),
                        static_cast<DWORD>((line.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  if (rc != ERROR_SUCCESS)
    return "Unable to write to " + autostartLocation() + ": " + win32::lastErrorText(rc);
  return {};
}

std::string removeAutostart() {
  const auto value = readValue();
  if (!value || !ours(*value)) return {};
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key);
  if (rc == ERROR_SUCCESS) {
    rc = RegDeleteValueW(key, kValue);
    RegCloseKey(key);
  }
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
    return "Unable to remove " + autostartLocation() + ": " + win32::lastErrorText(rc);
  return {};
}

}  // namespace vantrel
