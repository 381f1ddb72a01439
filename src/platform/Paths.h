#pragma once
// Paths as the program keeps them (stored text, host form, UTF-8) and the file system
// seen through them: the checks that names read from files pass before they become part
// of a path, folder listings, whole-file reads and atomic writes, whole-folder renames and
// removals, and the process numbers that mark a work folder's owner.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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
// Takes away a symbolic link at path (the link, never what it points to). Files in a panel
// folder are written only after this, so a link placed there never carries a write to
// where it points. False when a link is there and cannot be removed.
bool removeLinkAt(const std::string& path);
// Wildcard match as the system's directory enumeration does it ("*" and "?", case ignored).
bool matchesPattern(const std::string& name, const std::string& pattern);
// Names of the entries of folder matching pattern, in the enumeration's order.
std::vector<std::string> listEntries(const std::string& folder, const std::string& pattern);
// Folders a user does not see: hidden by name or listed as hidden by the host.
bool isHiddenOrSystem(const std::string& folder, const std::string& name);
// Writes bytes to path through a temporary file in the same folder and a rename, so a
// crash or a full disk leaves the old file whole. A file the user may not write (or one
// without any write permission) is not replaced; the replaced file keeps its mode, and a
// symbolic link is written through to its target. Temporary files that a save cut short
// left in the folder are removed. A file that already holds exactly these bytes is left
// as it is (no write, no sync); a read-only one is still refused. Throws writeError(path)
// on failure.
// What a save must outlive: a power loss (the bytes reach the disk before the rename), or
// only the end of this program, however abrupt (the rename alone; the system writes the
// bytes out in its own time).
enum class Lasting { PowerLoss, ProgramEnd };
void writeFileAtomic(const std::string& path, const std::string& bytes,
                     Lasting lasting = Lasting::PowerLoss);
// The temporary files of saves carry this prefix, which no file the program makes or reads
// has; they are left out of Copy Panel, Export and Send To.
extern const char* const kSaveTempPrefix;
bool isSaveTempName(const std::string& name);
// Whole-folder work (a panel being built, copied, imported or deleted) goes through a
// folder of its own beside its destination and one rename.
// Renames the folder from to the free name to in the same folder; never replaces anything
// already at to. False when to exists or the rename cannot be made.
bool renameFolderNoReplace(const std::string& from, const std::string& to);
// Removes folder and everything below it. A link (or junction) is removed as a link and
// never entered, so nothing outside folder is touched; what cannot be removed stays.
void removeFolderTree(const std::string& folder);
// The number of this process, and whether the process of that number has ended (one that
// runs, or that we may not look at, has not).
std::int64_t ownProcessId();
bool processHasEnded(std::int64_t pid);
// The whole file into bytes; false (bytes unspecified) when it cannot be read.
bool readFileBytes(const std::string& path, std::string& bytes);

}  // namespace vantrel
