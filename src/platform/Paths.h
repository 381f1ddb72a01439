#pragma once
// Paths as the program keeps them (stored text, host form, UTF-8), and the checks that
// names read from files pass before they become part of a path or a command line. What is
// done with the files themselves is in platform/Files.h.
#include <filesystem>
#include <string>

namespace vantrel {

#ifdef _WIN32
constexpr char PathDelim = '\\';
#else
constexpr char PathDelim = '/';
#endif

// a + delimiter + b (no doubled delimiter when a already ends in one).
std::string joinPath(const std::string& a, const std::string& b);
// Stored paths keep backslashes ("Instruments_Brantic\P@ASI.exe"); the host may need its own.
std::string toHostPath(const std::string& stored);
std::filesystem::path fsPath(const std::string& stored);
// A path of the file system as the program keeps it: UTF-8 (never the Windows ANSI code
// page that path::string() gives there).
std::string pathText(const std::filesystem::path& path);
// The file-name part of a path, either delimiter counting.
std::string extractFileName(const std::string& path);
// The extension from the last dot of the file name, dot included; empty when none.
std::string extractFileExt(const std::string& path);
// path with its extension replaced by ext (".ini"), or ext appended when it has none.
std::string changeFileExt(const std::string& path, const std::string& ext);
// Names and numbers read from files (panel files, instrument lists, archives, settings)
// reach a path or a command line only through these checks, so what they name stays inside
// the folder it belongs to and every value stays one argument.
// One entry of a folder on either system: not empty, no \ / : and no control character,
// not dots and blanks alone ("..", ". ."), no device name ("NUL", "com1.ini").
bool isPlainFileName(const std::string& name);
// A path below a folder, either delimiter: not absolute, no drive, every part a plain file
// name (so no "..", and no empty last part).
bool isPathBelow(const std::string& relative);
// One to nine decimal digits and nothing else: no sign, blank, quote or other number form.
bool isPlainNumber(const std::string& text);
// A value that stays one argument between double quotes on a command line (split by the
// Windows rules on both systems): no double quote, no control character, and no backslash
// at its end (which would make the closing quote part of the value).
bool isQuotableArgument(const std::string& value);
// Wildcard match as the system's directory enumeration does it ("*" and "?", case ignored).
bool matchesPattern(const std::string& name, const std::string& pattern);

}  // namespace vantrel
