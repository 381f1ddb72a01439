#include "platform/win32/Wide.h"

#include <windows.h>

static_assert(vantrel::win32::kUtf8CodePage == CP_UTF8);

namespace vantrel::win32 {

std::wstring widen(const std::string& text, unsigned codePage) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(const wchar_t* wide, int length, unsigned codePage, bool* lossy) {
  if (lossy) *lossy = false;
  if (length <= 0) return {};
  // Never a best fit: U+FF0F would become "/", U+FF3C "\\", and a name a path. What the
  // code page lacks becomes its default character ('?', which no file name holds).
  // (UTF-8, also as the ANSI code page, takes neither the flag nor the question.)
  const UINT actual = codePage == CP_ACP ? GetACP() : codePage;
  const bool utf = actual == CP_UTF8 || actual == CP_UTF7;
  const DWORD flags = utf ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* used = utf ? nullptr : &usedDefault;
  const int n = WideCharToMultiByte(codePage, flags, wide, length, nullptr, 0, nullptr, used);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(codePage, flags, wide, length, out.data(), n, nullptr, used);
  if (lossy) *lossy = usedDefault != FALSE;
  return out;
}

std::string narrow(const std::wstring& wide, unsigned codePage, bool* lossy) {
  return narrow(wide.data(), static_cast<int>(wide.size()), codePage, lossy);
}

std::wstring widePath(const std::string& path) { return widen(path); }

std::string lastErrorText(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = n > 0 ? narrow(buffer, static_cast<int>(n)) : "error " + std::to_string(code);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

}  // namespace vantrel::win32
