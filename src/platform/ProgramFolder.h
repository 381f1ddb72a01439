#pragma once
// The programs that lie in the program folder (AppPath), beside Vantrel's own executable.
#include <string>

namespace vantrel {

// Vantrel's own executable there; its name also names the settings file.
extern const char* const kMainProgram;
// The background program a panel starts.
extern const char* const kBackgroundProgram;
// The pop-out helper the pop-out watcher runs.
extern const char* const kPopOutProgram;

// The program's path: appPath + delimiter + program (appPath may end in the delimiter).
std::string programPath(const std::string& appPath, const char* program);
// Whether the program is there: a file, or a link to one; a folder of that name is not.
bool programPresent(const std::string& appPath, const char* program);

}  // namespace vantrel
