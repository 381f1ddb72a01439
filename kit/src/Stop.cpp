#include <atomic>
#include <cerrno>

#include "vantrel/Instrument.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vantrel::instrument {

namespace {

std::atomic<bool> requested{false};
std::intptr_t handle = -1;

#ifdef _WIN32
HANDLE event = nullptr;

BOOL WINAPI onConsole(DWORD) {
  requested = true;
  SetEvent(event);
  return TRUE;
}
#else
int pipeEnds[2] = {-1, -1};

extern "C" void onSignal(int) {
  requested = true;
  // write() is allowed in a handler; a full pipe already tells the reader.
  const char byte = 1;
  const int saved = errno;
  [[maybe_unused]] const auto n = ::write(pipeEnds[1], &byte, 1);
  errno = saved;
}
#endif

}  // namespace

void installStopHandler() {
  if (handle != -1) return;
#ifdef _WIN32
  event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  handle = reinterpret_cast<std::intptr_t>(event);
  SetConsoleCtrlHandler(onConsole, TRUE);
#else
  if (pipe(pipeEnds) != 0) return;
  for (const int end : pipeEnds) {
    fcntl(end, F_SETFD, FD_CLOEXEC);
    fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
  }
  handle = pipeEnds[0];
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
#endif
}

bool stopRequested() { return requested; }

std::intptr_t stopHandle() { return handle; }

}  // namespace vantrel::instrument
