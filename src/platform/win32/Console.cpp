#include "platform/Console.h"

#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <iostream>
#include <streambuf>

#include "platform/win32/Wide.h"

namespace vantrel {

namespace {

// How many leading bytes of text end on a whole UTF-8 sequence; a sequence cut off at
// the end waits for the rest.
std::size_t wholeSequences(const std::string& text) {
  const std::size_t n = text.size();
  for (std::size_t back = 1; back <= 4 && back <= n; ++back) {
    const auto b = static_cast<unsigned char>(text[n - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return length > back ? n - back : n;
  }
  return n;
}

// Writes UTF-8 text to a console as UTF-16, whatever the console's code page.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_.push_back(traits_type::to_char_type(c));
    if (c == '\n') write();
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, static_cast<std::size_t>(n));
    if (std::memchr(s, '\n', static_cast<std::size_t>(n)) != nullptr) write();
    return n;
  }
  int sync() override {
    write();
    return 0;
  }

 private:
  void write() {
    const std::size_t whole = wholeSequences(pending_);
    if (whole == 0) return;
    const std::wstring wide = win32::widen(pending_.substr(0, whole));
    pending_.erase(0, whole);
    DWORD written = 0;
    WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  }

  HANDLE console_;
  std::string pending_;
};

void toConsole(DWORD which, std::ostream& stream) {
  const HANDLE h = GetStdHandle(which);
  DWORD mode = 0;
  if (h == nullptr || h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return;
  stream.flush();
  // Lives to the end of the program: the streams flush into it at exit.
  stream.rdbuf(new ConsoleBuffer(h));
}

}  // namespace

std::vector<std::string> programArguments(int argc, char* argv[]) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr)
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
  std::vector<std::string> out;
  for (int i = 1; i < count; ++i)
    out.push_back(win32::narrow(wide[i], static_cast<int>(wcslen(wide[i]))));
  LocalFree(wide);
  return out;
}

void useUtf8Console() {
  toConsole(STD_OUTPUT_HANDLE, std::cout);
  toConsole(STD_ERROR_HANDLE, std::cerr);
}

}  // namespace vantrel
