#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/Error.h"
#include "platform/Paths.h"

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

// Removes what lies in the open folder dir, then closes it. Links are removed, never
// followed; deeper than depth levels nothing is entered.
void removeContents(int dir, int depth) {
  DIR* d = ::fdopendir(dir);
  if (!d) {
    ::close(dir);
    return;
  }
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::fstatat(::dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth <= 0) continue;
      const int sub =
          ::openat(::dirfd(d), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) continue;
      removeContents(sub, depth - 1);
      ::unlinkat(::dirfd(d), name.c_str(), AT_REMOVEDIR);
    } else {
      ::unlinkat(::dirfd(d), name.c_str(), 0);
    }
  }
  ::closedir(d);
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

void removeFolderTree(const std::string& folder) {
  constexpr int kMaxDepth = 64;
  // Entries removed while the folder was read may have hidden others: a second pass.
  for (int pass = 0; pass < 2; ++pass) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) break;
    removeContents(dir, kMaxDepth);
    if (::rmdir(folder.c_str()) == 0) return;
  }
  // A link in the place of the folder is removed as the link.
  struct stat st;
  if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(folder.c_str());
}

std::int64_t ownProcessId() { return ::getpid(); }

bool processHasEnded(std::int64_t pid) {
  if (pid <= 0 || pid > INT_MAX) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void writeFileAtomic(const std::string& path, const std::string& bytes, Lasting lasting) {
  static std::atomic<unsigned> counter{0};
  const std::string target = resolveLink(path);
  if (target.empty()) throw writeError(path);
  const std::string folder = folderOf(target);

  // Keep the mode of the file being replaced; a new file gets the usual 0666 & umask. A
  // file that is read-only (for this user, or for everyone, which even root respects
  // here) is not replaced behind the user's back.
  mode_t mode = 0666;
  struct stat st;
  const bool existed = ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (existed) {
    mode = st.st_mode & 07777;
    if ((mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) throw writeError(path);
    // A save that leaves the bytes as they are is not made: it would cost the disk two
    // syncs for nothing (a Start saves files that seldom change). What killed saves left
    // is still cleared, as a made save would.
    std::string current;
    if (static_cast<std::size_t>(st.st_size) == bytes.size() && readFileBytes(target, current) &&
        current == bytes) {
      removeStaleTemps(folder);
      return;
    }
  }

  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder + "/" + kSaveTempPrefix + std::to_string(::getpid()) + "." +
           std::to_string(counter++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw writeError(path);

  bool ok = writeAll(fd, bytes.data(), bytes.size());
  if (ok && existed) ok = ::fchmod(fd, mode) == 0;
  if (ok && lasting == Lasting::PowerLoss) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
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
  }
  removeStaleTemps(folder);
}

bool readFileBytes(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string data;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  bytes = std::move(data);
  return true;
}

bool isHiddenOrSystem(const std::string& folder, const std::string& name) {
  // A dot name is hidden; so is a name listed, one a line, in the folder's ".hidden" file,
  // as the desktop's file managers hide them. There are no system folders here.
  if (!name.empty() && name[0] == '.') return true;
  std::string listed;
  if (!readFileBytes(toHostPath(joinPath(folder, ".hidden")), listed)) return false;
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
