#pragma once
// The file system as the program uses it: folder listings, whole-file reads bounded by
// kind and atomic writes, whole-folder renames and removals, and the process numbers that
// mark a work folder's owner.
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace vantrel {

// Takes away a symbolic link at path (the link, never what it points to). Files in a panel
// folder are written only after this, so a link placed there never carries a write to
// where it points. False when a link is there and cannot be removed.
bool removeLinkAt(const std::string& path);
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
// bytes out in its own time). A new file that has only to outlive the program is written
// where it goes, with no rename: one killed mid-way leaves it short, never another file's
// bytes. POSIX: a save of the bytes this program last saw the file hold, to a file and
// folder that show the same stamps as then, is known to change nothing and reads nothing.
enum class Lasting { PowerLoss, ProgramEnd };
void writeFileAtomic(const std::string& path, const std::string& bytes,
                     Lasting lasting = Lasting::PowerLoss);
// Whether writeFileAtomic(path, bytes) is known to change nothing, from the stamps alone
// (so path is a plain file in a folder that is there); false when it is not known.
bool saveChangesNothing(const std::string& path, const std::string& bytes);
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
// The kinds of file the program reads, each with the most it may hold. The files of a real
// panel are a few kilobytes (a picture a few megabytes): the limits lie far above that and
// only keep a damaged or hostile file from taking the machine's memory or disk.
enum class FileKind {
  Ini,             // settings, panel, background, placement and description files: 1 MiB
  InstrumentList,  // the ".cfg" file: 4 MiB
  Picture,         // a background picture, and any other file of a panel folder: 256 MiB
  Archive,         // an export archive: 512 MiB
  Small,           // the program's own small files (run state, ".hidden", link rules): 1 MiB
};
std::uint64_t fileLimit(FileKind kind);
// "an INI file", "an instrument list file", ...
const char* fileKindName(FileKind kind);
// "<path> is not a regular file" and "<path> is larger than <n> MiB, the most <kind> may
// hold": why a file is refused.
std::string notRegularFileMessage(const std::string& path);
std::string fileTooLargeMessage(const std::string& path, FileKind kind);

// What a file showed when it was looked at: enough to tell later that it has not changed.
struct FileStamp {
  std::uint64_t device = 0, file = 0, size = 0, mode = 0;
  std::int64_t modifiedNs = 0, changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

// A file opened for reading only when it is a regular file (a link to one counts) of at
// most its kind's limit. Opening never waits: a pipe, socket or device at path is looked
// at, never read.
class ReadableFile {
 public:
  ReadableFile() = default;
  ~ReadableFile();
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;
  // False when nothing is at path or it cannot be opened (reason() says why); throws
  // Error with notRegularFileMessage or fileTooLargeMessage for anything else.
  bool open(const std::string& path, FileKind kind);
  std::uint64_t size() const { return size_; }
  // Up to n bytes; 0 at the end, -1 on a read error. Never more than size() in all: a
  // file that grows after opening is read only as far as it was.
  std::ptrdiff_t read(char* buffer, std::size_t n);
  // The system's reason why open failed, put into words only when asked for: a missing
  // file is the usual answer, and most callers never ask.
  std::string reason() const {
    return error_ != 0 ? std::error_code(error_, std::generic_category()).message() : reason_;
  }
  // What the file showed when it was opened (left empty where the host cannot tell).
  const FileStamp& stamp() const { return stamp_; }
  void close();

 private:
  std::intptr_t handle_ = -1;
  std::uint64_t size_ = 0, left_ = 0;
  std::string reason_;
  int error_ = 0;  // the C library's error number behind reason(), 0 for reason_ as it is
  FileStamp stamp_;
};

// Whole file as bytes, under ReadableFile's checks. False when nothing is at path or it
// cannot be read; throws Error for a file that is not regular or over kind's limit.
bool readFileBytes(const std::string& path, std::string& bytes, FileKind kind);
// The settings and the panel file are read at every Start and seldom change. Their bytes
// are kept as last read, and given again while the file shows the stamp it showed then;
// false when nothing is kept for path or the file has changed since (or the host cannot
// tell, as on Windows).
bool recallFileBytes(const std::string& path, std::string& bytes);
void keepFileBytes(const std::string& path, const ReadableFile& file, const std::string& bytes);

}  // namespace vantrel
