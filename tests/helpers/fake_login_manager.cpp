// A stand-in login manager for the tests, on a bus given by its address. It owns
// org.freedesktop.login1 and answers Manager.Inhibit the way the real one does: with a
// file descriptor whose closing ends the inhibit.
//
//   fake_login_manager LOG ADDRESS
//
// LOG gets one line per event, flushed at once:
//   ready                          the name is owned
//   Inhibit WHAT|WHO|WHY|MODE N    inhibit number N handed out
//   Released N                     every copy of inhibit N's descriptor was closed
// It ends when the bus goes, or after 60 s.
#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "FakeBusService.h"

namespace {

constexpr const char* Name = "org.freedesktop.login1";
constexpr const char* Path = "/org/freedesktop/login1";
constexpr const char* Interface = "org.freedesktop.login1.Manager";

using fakebus::logFile;
using fakebus::logLine;
using fakebus::replyError;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  logFile = std::fopen(argv[1], "a");
  if (logFile == nullptr) return 2;

  DBusError err;
  dbus_error_init(&err);
  DBusConnection* c = dbus_connection_open_private(argv[2], &err);
  if (c == nullptr || !dbus_bus_register(c, &err)) return 3;
  dbus_connection_set_exit_on_disconnect(c, FALSE);
  if (dbus_bus_request_name(c, Name, DBUS_NAME_FLAG_DO_NOT_QUEUE, &err) !=
      DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
    return 4;
  logLine("ready");

  std::map<int, int> held;  // reading end -> inhibit number
  int next = 1;
  const time_t end = time(nullptr) + 60;
  while (time(nullptr) < end && dbus_connection_read_write(c, 50)) {
    while (DBusMessage* m = dbus_connection_pop_message(c)) {
      if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
        const char* path = dbus_message_get_path(m);
        const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
        if (path == nullptr || std::string(path) != Path) {
          replyError(c, m, DBUS_ERROR_UNKNOWN_OBJECT);
        } else if (!dbus_message_is_method_call(m, Interface, "Inhibit")) {
          replyError(c, m, DBUS_ERROR_UNKNOWN_METHOD);
        } else if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &what, DBUS_TYPE_STRING,
                                          &who, DBUS_TYPE_STRING, &why, DBUS_TYPE_STRING, &mode,
                                          DBUS_TYPE_INVALID)) {
          replyError(c, m, DBUS_ERROR_INVALID_ARGS);
        } else {
          int p[2];
          if (pipe2(p, O_CLOEXEC) != 0) return 5;
          const int n = next++;
          held[p[0]] = n;
          logLine(std::string("Inhibit ") + what + "|" + who + "|" + why + "|" + mode + " " +
                  std::to_string(n));
          DBusMessage* r = dbus_message_new_method_return(m);
          dbus_message_append_args(r, DBUS_TYPE_UNIX_FD, &p[1], DBUS_TYPE_INVALID);  // sends a copy
          close(p[1]);
          dbus_connection_send(c, r, nullptr);
          dbus_connection_flush(c);
          dbus_message_unref(r);
        }
      }
      dbus_message_unref(m);
    }
    for (auto it = held.begin(); it != held.end();) {
      pollfd pf{it->first, POLLIN, 0};
      if (poll(&pf, 1, 0) == 1 && (pf.revents & (POLLHUP | POLLERR)) != 0) {
        logLine("Released " + std::to_string(it->second));
        close(it->first);
        it = held.erase(it);
      } else {
        ++it;
      }
    }
  }
  dbus_connection_close(c);
  dbus_connection_unref(c);
  return 0;
}
