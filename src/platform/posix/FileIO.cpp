#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/posix/FileMemo.h"
#include "platform/posix/OwnedFd.h"

namespace vantrel {

namespace {

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A link is written through to its target, so the link itself survives the rewrite; a
// link whose target is missing creates that target. A loop of links is given up on.
std::string resolveLink(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(current.c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return {};
    const std::string target(buffer, static_cast<std::size_t>(n));
    current = target[0] == '/' ? target : folderOf(current) + "/" + target;
  }
  return {};
}

// Whether the file at path holds exactly bytes; stamp is what the file showed.
bool sameBytes(const std::string& path, const std::string& bytes, FileStamp& stamp) {
  try {
    ReadableFile file;
    if (!file.open(path, FileKind::Archive) || file.size() != bytes.size()) return false;
    stamp = file.stamp();
    char buffer[65536];
    std::size_t at = 0;
    for (;;) {
      const std::ptrdiff_t n = file.read(buffer, sizeof buffer);
      if (n < 0) return false;
      if (n == 0) return at == bytes.size();
      if (bytes.compare(at, static_cast<std::size_t>(n), buffer, static_cast<std::size_t>(n)) != 0)
        return false;
      at += static_cast<std::size_t>(n);
    }
  } catch (const Error&) {
    return false;
  }
}

// A save cut short (the program killed, the machine off) leaves its temporary file. One
// whose writer is gone is removed; a live writer's, or our own, is left to it.
void removeStaleTemps(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const std::string prefix = kSaveTempPrefix;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (!isSaveTempName(name)) continue;
    const std::string rest = name.substr(prefix.size());
    char* end = nullptr;
    const long pid = std::strtol(rest.c_str(), &end, 10);
    if (end == rest.c_str() || pid <= 0 || pid == ::getpid()) continue;
    if (!processHasEnded(pid)) continue;
    ::unlinkat(::dirfd(dir), name.c_str(), 0);
  }
  ::closedir(dir);
}

// The bytes in a new temporary file beside the target, with the target's mode (synced
// when the save must outlive a power loss); its path, or empty when it cannot be made.
std::string writeTemp(const std::string& folder, const std::string& bytes, mode_t mode,
                      bool setMode, Lasting lasting) {
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder + "/" + kSaveTempPrefix + std::to_string(::getpid()) + "." +
           std::to_string(counter++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return {};
  bool ok = writeAll(fd, bytes.data(), bytes.size());
  if (ok && setMode) ok = ::fchmod(fd, mode) == 0;
  if (ok && lasting == Lasting::PowerLoss) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(temp.c_str());
    return {};
  }
  return temp;
}

}  // namespace

bool renameFolderNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // A file system without the no-replace rename: look first (rename would replace an
  // empty folder).
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0 || errno != ENOENT) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

namespace {

struct FolderId {
  dev_t dev;
  ino_t ino;
};

bool sameFolder(int fd, const FolderId& id) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == id.dev && st.st_ino == id.ino;
}

// The first entry of the open folder fd that is not among skipped: its name, and whether
// it is a folder of its own (a link never is). False when none is left.
bool nextEntry(int fd, const std::vector<std::string>& skipped, std::string& name, bool& isFolder) {
  const int copy = ::dup(fd);
  if (copy < 0) return false;
  DIR* d = ::fdopendir(copy);
  if (!d) {
    ::close(copy);
    return false;
  }
  ::rewinddir(d);
  bool found = false;
  while (const dirent* e = ::readdir(d)) {
    const std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (std::find(skipped.begin(), skipped.end(), entry) != skipped.end()) continue;
    struct stat st;
    if (::fstatat(fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    name = entry;
    isFolder = S_ISDIR(st.st_mode);
    found = true;
    break;
  }
  ::closedir(d);
  return found;
}

// One folder on the way down a tree being removed.
struct Level {
  std::string name;  // this folder's name in its parent
  FolderId id;       // this folder's identity
  std::vector<std::string> skipped;
};

// One step in the folder fd: removes a file, or goes down into a folder. False when the
// folder holds nothing more that can go.
bool stepDown(OwnedFd& fd, std::vector<Level>& path) {
  std::string name;
  bool isFolder = false;
  if (!nextEntry(fd.get(), path.back().skipped, name, isFolder)) return false;
  if (!isFolder) {
    if (::unlinkat(fd.get(), name.c_str(), 0) != 0) path.back().skipped.push_back(name);
    return true;
  }
  OwnedFd sub(::openat(fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!sub.valid() || ::fstat(sub.get(), &st) != 0) {
    path.back().skipped.push_back(name);
    return true;
  }
  fd = std::move(sub);
  path.push_back({name, {st.st_dev, st.st_ino}, {}});
  return true;
}

// Up through "..", and the folder left removed there. False when the way up does not lead
// to the folder the way down came from.
bool stepUp(OwnedFd& fd, std::vector<Level>& path) {
  fd = OwnedFd(::openat(fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const Level done = std::move(path.back());
  path.pop_back();
  if (!fd.valid() || !sameFolder(fd.get(), path.back().id)) return false;
  if (::unlinkat(fd.get(), done.name.c_str(), AT_REMOVEDIR) != 0)
    path.back().skipped.push_back(done.name);
  return true;
}

}  // namespace

void removeFolderTree(const std::string& folder) {
  // A link in the place of the folder is removed as the link.
  struct stat top;
  if (::lstat(folder.c_str(), &top) != 0) return;
  if (!S_ISDIR(top.st_mode)) {
    if (S_ISLNK(top.st_mode)) ::unlink(folder.c_str());
    return;
  }
  // Depth first without recursion, one folder open at a time, so no depth of tree runs
  // out of stack or descriptors. The way down is kept as names and identities; the way
  // up goes through "..", checked against the identity kept, so a folder moved away
  // meanwhile stops the removal instead of leading it elsewhere. Entries that cannot be
  // removed are passed over, level by level.
  OwnedFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return;
  std::vector<Level> path;
  path.push_back({"", {top.st_dev, top.st_ino}, {}});
  if (!sameFolder(fd.get(), path.back().id)) return;
  for (;;) {
    if (stepDown(fd, path)) continue;
    // This folder holds nothing more that can go: up, and remove it there.
    if (path.size() == 1) break;
    if (!stepUp(fd, path)) return;
  }
  fd.reset();
  ::rmdir(folder.c_str());
}

std::int64_t ownProcessId() { return ::getpid(); }

bool processHasEnded(std::int64_t pid) {
  if (pid <= 0 || pid > INT_MAX) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

namespace {

// The bytes as a new file at path; false, with nothing left there, when it cannot be made
// (among others because something is there by now).
bool writeNew(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool ok = writeAll(fd, bytes.data(), bytes.size());
  if (::close(fd) != 0 || !ok) {
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

// Whether a save of bytes to path would change nothing: they are what this program saw the
// file hold, and neither the file nor its folder (where a killed save may have left its
// temporary file) has changed since.
// The stamp of the folder path is in; false when it cannot be looked at.
bool folderStampOf(const std::string& path, FileStamp& stamp) {
  struct stat folder;
  if (::stat(folderOf(path).c_str(), &folder) != 0) return false;
  stamp = posix::stampOf(folder);
  return true;
}

bool knownUnchanged(const std::string& path, const struct stat& file, const std::string& bytes) {
  FileStamp folderStamp;
  if (!S_ISREG(file.st_mode) || static_cast<std::size_t>(file.st_size) != bytes.size() ||
      !folderStampOf(path, folderStamp))
    return false;
  std::string kept;
  return posix::recalled(path, posix::stampOf(file), &folderStamp, kept) && kept == bytes;
}

// The file a save to path writes (a link is written through), and what stat tells of it;
// path's own lstat, looked at once for everything a save asks of it.
struct Target {
  std::string path;  // empty when a loop of links leads nowhere
  bool existed = false;
  struct stat st {};
};

Target targetOf(const std::string& path, bool found, const struct stat& own) {
  Target t;
  if (!found || !S_ISLNK(own.st_mode)) {
    t.path = path;
    t.st = own;
    t.existed = found && S_ISREG(own.st_mode);
    return t;
  }
  t.path = resolveLink(path);
  t.existed = !t.path.empty() && ::stat(t.path.c_str(), &t.st) == 0 && S_ISREG(t.st.st_mode);
  return t;
}

// Keeps what a save found the file at path to hold already, with its folder's stamp now.
void keepUnchanged(const std::string& path, const FileStamp& file, const std::string& bytes) {
  FileStamp folderStamp;
  if (folderStampOf(path, folderStamp)) posix::keep(path, file, &folderStamp, bytes);
}

}  // namespace

bool saveChangesNothing(const std::string& path, const std::string& bytes) {
  struct stat own;
  return ::lstat(path.c_str(), &own) == 0 && knownUnchanged(path, own, bytes);
}

void writeFileAtomic(const std::string& path, const std::string& bytes, Lasting lasting) {
  struct stat own;
  const bool found = ::lstat(path.c_str(), &own) == 0;
  if (found && knownUnchanged(path, own, bytes)) return;
  const Target resolved = targetOf(path, found, own);
  const std::string& target = resolved.path;
  if (target.empty()) throw writeError(path);
  const std::string folder = folderOf(target);

  // Keep the mode of the file being replaced; a new file gets the usual 0666 & umask. A
  // file that is read-only (for this user, or for everyone, which even root respects
  // here) is not replaced behind the user's back.
  mode_t mode = 0666;
  const struct stat& st = resolved.st;
  const bool existed = resolved.existed;
  if (existed) {
    mode = st.st_mode & 07777;
    if ((mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) throw writeError(path);
    // A save that leaves the bytes as they are is not made: it would cost the disk two
    // syncs for nothing (a Start saves files that seldom change). What killed saves left
    // is still cleared, as a made save would.
    FileStamp stamp;
    if (static_cast<std::size_t>(st.st_size) == bytes.size() && sameBytes(target, bytes, stamp)) {
      if (lasting == Lasting::PowerLoss) removeStaleTemps(folder);
      if (target == path) keepUnchanged(path, stamp, bytes);
      return;
    }
  }

  // Nothing to replace and only the end of this program to outlive (the run-state file at
  // each Start): the file is made where it goes. One killed while writing leaves it short,
  // and a short file's cut line is refused by its reader as a missing file would be.
  if (!existed && lasting == Lasting::ProgramEnd && writeNew(target, bytes)) return;

  const std::string temp = writeTemp(folder, bytes, mode, existed, lasting);
  if (temp.empty()) throw writeError(path);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    throw writeError(path);
  }

  // Make the rename itself durable; a failure here leaves a complete file either way.
  if (lasting == Lasting::PowerLoss) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    // Only the lasting saves clear what killed saves left: the run-state file is saved on
    // every Start, where listing the data folder would only slow it.
    removeStaleTemps(folder);
  }
}

ReadableFile::~ReadableFile() { close(); }

void ReadableFile::close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

bool ReadableFile::open(const std::string& path, FileKind kind) {
  close();
  // Without waiting: opening a pipe for reading would wait for a writer, and a device's
  // open may wait for the device. What is opened is looked at before a byte is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error_ = errno;
    // A pipe without a reader refuses to be opened for writing only; a socket cannot be
    // opened at all: both are no file to read.
    struct stat st;
    if (errno != ENOENT && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISDIR(st.st_mode))
      throw Error(notRegularFileMessage(path));
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error_ = errno;
    ::close(fd);
    return false;
  }
  stamp_ = posix::stampOf(st);
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    // A folder is no file either, but a missing one is how callers have always seen it.
    if (S_ISDIR(st.st_mode)) {
      error_ = EISDIR;
      return false;
    }
    throw Error(notRegularFileMessage(path));
  }
  if (static_cast<std::uint64_t>(st.st_size) > fileLimit(kind)) {
    ::close(fd);
    throw Error(fileTooLargeMessage(path, kind));
  }
  // A regular file's reads never wait, so the descriptor keeps O_NONBLOCK; read() clears it
  // should a file system answer EAGAIN all the same.
  handle_ = fd;
  size_ = left_ = static_cast<std::uint64_t>(st.st_size);
  error_ = 0;
  return true;
}

std::ptrdiff_t ReadableFile::read(char* buffer, std::size_t n) {
  if (handle_ < 0) return -1;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, left_));
  if (n == 0) return 0;
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), buffer, n);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) {
      const int flags = ::fcntl(static_cast<int>(handle_), F_GETFL);
      if (flags >= 0 && (flags & O_NONBLOCK) &&
          ::fcntl(static_cast<int>(handle_), F_SETFL, flags & ~O_NONBLOCK) == 0)
        continue;
    }
    if (got < 0) return -1;
    left_ -= static_cast<std::uint64_t>(got);
    return got;
  }
}

bool isHiddenOrSystem(const std::string& folder, const std::string& name) {
  // A dot name is hidden; so is a name listed, one a line, in the folder's ".hidden" file,
  // as the desktop's file managers hide them. There are no system folders here.
  if (!name.empty() && name[0] == '.') return true;
  std::string listed;
  try {
    if (!readFileBytes(toHostPath(joinPath(folder, ".hidden")), listed, FileKind::Small))
      return false;
  } catch (const Error&) {
    return false;
  }
  std::size_t start = 0;
  while (start <= listed.size()) {
    std::size_t end = listed.find('\n', start);
    if (end == std::string::npos) end = listed.size();
    std::string line = listed.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == name) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace vantrel
