#include "scrimlay/StayBelow.h"

#ifdef _WIN32
#include <windows.h>

#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::samples {
namespace {

// Wine lowers a window among its own but never in X, and a window it maps there goes on
// top: a background that maps after some instruments covers them for good. What Wine does
// carry into X is a window brought to the top. So, under Wine only, the panel's instruments
// are brought to the top again, in their present order, for the time the panel takes to
// come up. Windows itself keeps topmost windows above this one.
constexpr int kPassMs = 500;
constexpr int kPasses = 60;

bool underWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

struct Search {
  HWND Self;
  std::wstring Suffix;            // " - " + panel name, the end of an instrument's title
  std::vector<HWND> Instruments;  // top first, as the window list gives them
};

BOOL CALLBACK collect(HWND window, LPARAM param) {
  auto& search = *reinterpret_cast<Search*>(param);
  if (window == search.Self || !IsWindowVisible(window)) return TRUE;
  // Reads the title without a message, so a hung program cannot stop the background.
  wchar_t title[512];
  const int n = InternalGetWindowText(window, title, 512);
  const std::wstring text(title, n > 0 ? static_cast<std::size_t>(n) : 0);
  const std::wstring& suffix = search.Suffix;
  if (text.size() > suffix.size() &&
      text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0 &&
      text.rfind(L"Background - ", 0) != 0)
    search.Instruments.push_back(window);
  return TRUE;
}

void bringInstrumentsUp(HWND self, const std::wstring& suffix) {
  Search search{self, suffix, {}};
  EnumWindows(collect, reinterpret_cast<LPARAM>(&search));
  // Bottom one first, so the last brought up is the one that was on top.
  for (auto it = search.Instruments.rbegin(); it != search.Instruments.rend(); ++it)
    SetWindowPos(*it, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_ASYNCWINDOWPOS);
}

}  // namespace

void handToWindowManager(QWidget& background) {
  if (!underWine()) return;
  // Wine gives a window that is shown without being activated to no window manager unless
  // it fills the screen: such a background lies over the manager's frames, instruments
  // included, wherever X puts it. As an application window it is managed, and the manager
  // keeps the topmost instruments above it.
  const HWND self = reinterpret_cast<HWND>(background.winId());
  const LONG_PTR style = GetWindowLongPtrW(self, GWL_EXSTYLE);
  SetWindowLongPtrW(self, GWL_EXSTYLE, style | WS_EX_APPWINDOW);
}

void keepInstrumentsAbove(QWidget& background, const std::string& panelName) {
  if (!underWine()) return;
  const HWND self = reinterpret_cast<HWND>(background.winId());
  const std::wstring suffix = L" - " + QString::fromStdString(panelName).toStdWString();
  auto* timer = new QTimer(&background);
  auto passes = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, self, suffix, passes] {
    bringInstrumentsUp(self, suffix);
    if (++*passes >= kPasses) timer->stop();
  });
  bringInstrumentsUp(self, suffix);
  timer->start(kPassMs);
}

}  // namespace vantrel::samples

#else

namespace vantrel::samples {

// X window managers and the X server itself honour the background's request to stay below.
void handToWindowManager(QWidget&) {}
void keepInstrumentsAbove(QWidget&, const std::string&) {}

}  // namespace vantrel::samples

#endif
