#include "platform/posix/FileMemo.h"

#include <sys/statfs.h>
#include <time.h>

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace vantrel {

namespace {

// Small files only: the settings, panel files and the lists of usual panels.
constexpr std::size_t kMaxKeptBytes = 256 * 1024;
constexpr std::size_t kMaxKeptFiles = 16;
// A file changed this recently may change again within the same tick of the file system's
// clock and show the same stamp: it is read again until its stamp is older.
constexpr std::int64_t kSettleNs = 200'000'000;

struct Kept {
  std::string path;
  FileStamp file;
  std::optional<FileStamp> folder;
  std::string bytes;
};

std::int64_t nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::int64_t nowNs() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return nanoseconds(t);
}

// File systems whose times step in nanoseconds or clock ticks. Elsewhere (FAT's two
// seconds, a network server's clock) a file may change and keep its stamp.
bool fineTimes(const std::string& path) {
  struct statfs fs {};
  if (::statfs(path.c_str(), &fs) != 0) return false;
  constexpr std::array<unsigned long, 7> fine = {
      0xEF53,      // ext2, ext3, ext4
      0x58465342,  // xfs
      0x9123683E,  // btrfs
      0x01021994,  // tmpfs
      0xF2F52010,  // f2fs
      0x794C7630,  // overlay
      0x2FC12FC1,  // zfs
  };
  const auto type = static_cast<unsigned long>(fs.f_type);
  for (const unsigned long f : fine)
    if (type == f) return true;
  return false;
}

bool settled(const FileStamp& s, std::int64_t now) {
  return s.changedNs <= now - kSettleNs && s.modifiedNs <= now - kSettleNs;
}

class Memo {
 public:
  bool recall(const std::string& path, const FileStamp& file, const FileStamp* folder,
              std::string& bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const Kept& k : kept_) {
      if (k.path != path || !(k.file == file)) continue;
      if (folder != nullptr && !(k.folder && *k.folder == *folder)) return false;
      bytes = k.bytes;
      return true;
    }
    return false;
  }

  void keep(const std::string& path, const FileStamp& file, const FileStamp* folder,
            const std::string& bytes) {
    const std::int64_t now = nowNs();
    const bool trusted = bytes.size() <= kMaxKeptBytes && settled(file, now) &&
                         (folder == nullptr || settled(*folder, now)) && fineDevice(file, path);
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->path != path) continue;
      // A read of what a save kept keeps the folder's stamp the save needs.
      if (trusted && folder == nullptr && it->file == file) return;
      kept_.erase(it);
      break;
    }
    if (!trusted) return;
    if (kept_.size() >= kMaxKeptFiles) kept_.erase(kept_.begin());
    kept_.push_back(
        Kept{path, file, folder ? std::optional<FileStamp>(*folder) : std::nullopt, bytes});
  }

 private:
  bool fineDevice(const FileStamp& file, const std::string& path) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (const auto it = fine_.find(file.device); it != fine_.end()) return it->second;
    }
    const bool fine = fineTimes(path);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (fine_.size() < kMaxKeptFiles) fine_[file.device] = fine;
    return fine;
  }

  std::mutex mutex_;
  std::vector<Kept> kept_;
  std::map<std::uint64_t, bool> fine_;
};

Memo& memo() {
  static Memo m;
  return m;
}

}  // namespace

namespace posix {

FileStamp stampOf(const struct stat& st) {
  FileStamp s;
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.file = static_cast<std::uint64_t>(st.st_ino);
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.mode = static_cast<std::uint64_t>(st.st_mode);
  s.modifiedNs = nanoseconds(st.st_mtim);
  s.changedNs = nanoseconds(st.st_ctim);
  return s;
}

bool recalled(const std::string& path, const FileStamp& file, const FileStamp* folder,
              std::string& bytes) {
  return memo().recall(path, file, folder, bytes);
}

void keep(const std::string& path, const FileStamp& file, const FileStamp* folder,
          const std::string& bytes) {
  memo().keep(path, file, folder, bytes);
}

}  // namespace posix

bool recallFileBytes(const std::string& path, std::string& bytes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return posix::recalled(path, posix::stampOf(st), nullptr, bytes);
}

void keepFileBytes(const std::string& path, const ReadableFile& file, const std::string& bytes) {
  posix::keep(path, file.stamp(), nullptr, bytes);
}

}  // namespace vantrel
