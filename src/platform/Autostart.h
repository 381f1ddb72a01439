#pragma once
// Start at login: the one entry through which the user's session starts the program when
// the user logs in. Linux and other XDG desktops: a desktop entry "vantrel.desktop" in the
// autostart folder of the user's configuration folder; Windows: the value "Vantrel" of the
// user's Run key. Removing it removes exactly that entry and nothing else.
#include <optional>
#include <string>

namespace vantrel {

struct AutostartEntry {
  // The entry's command line starts the last panel ("start") as well.
  bool StartPanel = false;
};

// What the entry starts: the program at executablePath, with "start" when startPanel; with
// the data folder it runs on (appData, the value of APPDATA; empty when the program uses
// the system's own, as it does on Windows).
struct AutostartTarget {
  std::string ExecutablePath;
  std::string AppData;
};

// The entry of this user, when there is one the program wrote.
std::optional<AutostartEntry> readAutostart();
// Writes (or replaces) the entry. Empty when done, else what went wrong.
std::string writeAutostart(const AutostartTarget& target, bool startPanel);
// Removes the entry the program wrote; an entry the program did not write is left alone.
// Empty when done (or when there was none), else what went wrong.
std::string removeAutostart();

// Where the entry lives, for messages and tests: the file's path, or the key and value.
std::string autostartLocation();

// The desktop entry's text (XDG), exposed for tests: Exec quoted by the desktop entry rules,
// so a path with blanks, quotes, $ or % reaches the program unchanged.
std::string autostartDesktopEntry(const AutostartTarget& target, bool startPanel);

}  // namespace vantrel
