#pragma once
// What the stand-in bus services share: their event log, flushed line by line so a test
// reads each event as it happens, and the error reply to a call they do not serve.
#include <dbus/dbus.h>

#include <cstdio>
#include <string>

namespace fakebus {

inline FILE* logFile = nullptr;

inline void logLine(const std::string& line) {
  std::fprintf(logFile, "%s\n", line.c_str());
  std::fflush(logFile);
}

inline void replyError(DBusConnection* c, DBusMessage* m, const char* name) {
  DBusMessage* r = dbus_message_new_error(m, name, "not here");
  dbus_connection_send(c, r, nullptr);
  dbus_message_unref(r);
}

}  // namespace fakebus
