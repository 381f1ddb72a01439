// Times the program's coming up, from its start to its main window shown and painted, less
// the fixed 2000 ms pause of the splash, interleaved round by round with a minimal Qt
// widgets program (bench_minimal_window beside this one) timed the same way. Run by hand on
// an X display of its own, inside a private network namespace (the program may listen for
// commands):
//   unshare -n sh -c 'ip link set lo up && ip route add 224.0.0.0/4 dev lo &&
//                     xvfb-run -a build/bin/bench_main_window [rounds]'
// Defaults: 11 rounds after one warm-up round that is not counted; the program goes first in
// even rounds. The program runs on a data folder of its own under $TMPDIR that holds no
// panel. "Shown and painted": the window (not the splash) is mapped, then answers two pings
// of the window managers' protocol; the second answer comes only after the events that came
// with the mapping, the first paint among them, were handled. Each program is then ended
// with SIGTERM.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <poll.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchStats.h"

extern char** environ;

namespace {

using bench::Clock;
using bench::Series;

// The splash's fixed pause before the main window shows.
constexpr double kPauseMs = 2000;
constexpr int kDeadlineMs = 30000;

class Display {
 public:
  bool open() {
    c_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c_)) return false;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    protocols_ = atom("WM_PROTOCOLS");
    ping_ = atom("_NET_WM_PING");
    pidAtom_ = atom("_NET_WM_PID");
    type_ = atom("_NET_WM_WINDOW_TYPE");
    splash_ = atom("_NET_WM_WINDOW_TYPE_SPLASH");
    // Maps of top-level windows; and the pings' answers, which go to the root window.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c_);
    return true;
  }
  ~Display() {
    if (c_) xcb_disconnect(c_);
  }

  // Milliseconds from the start of argv to its main window shown and painted; negative
  // when that did not happen within the deadline.
  double timeToWindow(const std::vector<std::string>& argv, char** env) {
    std::vector<char*> cargv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    const auto t0 = Clock::now();
    // What the programs say on standard error (a missing runtime folder) is not ours.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, cargv[0], &quiet, nullptr, cargv.data(), env);
    posix_spawn_file_actions_destroy(&quiet);
    if (rc != 0) return -1;
    double ms = -1;
    xcb_window_t window = 0;
    int answers = 0;
    const auto deadline = t0 + std::chrono::milliseconds(kDeadlineMs);
    while (ms < 0 && Clock::now() < deadline) {
      xcb_generic_event_t* e = xcb_poll_for_event(c_);
      if (e == nullptr) {
        if (xcb_connection_has_error(c_)) break;
        pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
        poll(&p, 1, 50);
        continue;
      }
      const int kind = e->response_type & 0x7f;
      if (kind == XCB_MAP_NOTIFY && window == 0) {
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
        if (cardinal(map->window, pidAtom_) == static_cast<uint32_t>(pid) &&
            cardinal(map->window, type_) != splash_) {
          window = map->window;
          sendPing(window);
        }
      } else if (kind == XCB_CLIENT_MESSAGE && window != 0) {
        const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
        if (m->type == protocols_ && m->data.data32[0] == ping_ && m->data.data32[2] == window) {
          if (++answers == 2)
            ms = bench::msSince(t0);
          else
            sendPing(window);
        }
      }
      free(e);
    }
    kill(pid, SIGTERM);
    for (int i = 0; i < 500 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) {
      timespec step{0, 10000000};
      nanosleep(&step, nullptr);
    }
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    return ms;
  }

 private:
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(r);
    return a;
  }
  // The first 32-bit value of a window's property; 0 when it has none.
  uint32_t cardinal(xcb_window_t w, xcb_atom_t property) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
    uint32_t v = 0;
    if (r && r->format == 32 && xcb_get_property_value_length(r) >= 4)
      std::memcpy(&v, xcb_get_property_value(r), 4);
    free(r);
    return v;
  }
  void sendPing(xcb_window_t w) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = w;
    m.type = protocols_;
    m.data.data32[0] = ping_;
    m.data.data32[1] = XCB_CURRENT_TIME;
    m.data.data32[2] = w;
    xcb_send_event(c_, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    xcb_flush(c_);
  }

  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_atom_t protocols_ = 0, ping_ = 0, pidAtom_ = 0, type_ = 0, splash_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (!bench::onlyLoopback()) {
    std::fprintf(stderr,
                 "bench_main_window starts the program, which may listen: run it in a private "
                 "network namespace\n  unshare -n sh -c 'ip link set lo up && ip route add "
                 "224.0.0.0/4 dev lo && xvfb-run -a %s'\n",
                 argv[0]);
    return 2;
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
  const std::filesystem::path here = bench::standInProgram().parent_path();
  const std::string program = (here / "vantrel").string(),
                    minimal = (here / "bench_minimal_window").string();
  for (const auto& p : {program, minimal}) {
    if (!std::filesystem::exists(p)) {
      std::fprintf(stderr, "%s is missing: build it first\n", p.c_str());
      return 1;
    }
  }
  Display display;
  if (!display.open()) {
    std::fprintf(stderr, "no X display: run it under xvfb-run -a\n");
    return 1;
  }

  std::string tmpl = (std::filesystem::temp_directory_path() / "vantrel-bench-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) return 1;
  // The program's environment: this one, with a data folder of its own.
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "APPDATA=", 8) != 0) envText.emplace_back(*e);
  envText.push_back("APPDATA=" + tmpl);
  std::vector<char*> env;
  for (auto& e : envText) env.push_back(e.data());
  env.push_back(nullptr);

  Series windows, minimals;
  bool ok = true;
  for (int round = 0; round <= rounds && ok; ++round) {
    double w = 0, b = 0;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == (round % 2 == 0))
        w = display.timeToWindow({program}, env.data()) - kPauseMs;
      else
        b = display.timeToWindow({minimal}, env.data());
    }
    if (w < -kPauseMs || b < 0) {
      std::fprintf(stderr, "round %d: a window did not come up within %d ms\n", round, kDeadlineMs);
      ok = false;
    } else if (round > 0) {
      windows.add(w);
      minimals.add(b);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(tmpl, ec);
  if (windows.values.empty()) return 1;

  std::printf("main window, %zu rounds, wall time from the start\n", windows.values.size());
  bench::printHeader("");
  bench::printRow("program, less the 2000 ms pause", windows);
  bench::printRow("minimal Qt widgets program", minimals);
  bench::printRatio("ratio program / minimal", windows, minimals);
  return ok ? 0 : 1;
}
