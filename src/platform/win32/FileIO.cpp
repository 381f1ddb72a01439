// Files through the wide-character calls, so any name the file system holds can be used.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/win32/Wide.h"

namespace vantrel {

namespace {

using win32::widePath;

bool isDelimiter(char c) { return c == '\\' || c == '/'; }

std::string folderOf(const std::string& path) {
  std::size_t i = path.size();
  while (i > 0 && !isDelimiter(path[i - 1])) --i;
  if (i == 0) return ".";
  if (i == 1 || (i == 3 && path[1] == ':')) return path.substr(0, i);  // "\" or "C:\"
  return path.substr(0, i - 1);
}

bool writeAll(HANDLE file, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
      return false;
    done += written;
  }
  return true;
}

// A save cut short (the program killed, the machine off) leaves its temporary file. One
// whose writer is gone is removed; a live writer's, or our own, is left to it.
void removeStaleTemps(const std::string& folder) {
  WIN32_FIND_DATAW found;
  const std::wstring pattern = widePath(joinPath(folder, std::string(kSaveTempPrefix) + "*"));
  HANDLE find = FindFirstFileW(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  const std::string prefix = kSaveTempPrefix;
  do {
    const std::string name = win32::narrow(found.cFileName);
    if (!isSaveTempName(name)) continue;
    const std::string rest = name.substr(prefix.size());
    char* end = nullptr;
    const unsigned long pid = std::strtoul(rest.c_str(), &end, 10);
    if (end == rest.c_str() || pid == 0 || pid == GetCurrentProcessId()) continue;
    if (!processHasEnded(static_cast<std::int64_t>(pid))) continue;
    DeleteFileW(widePath(joinPath(folder, name)).c_str());
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

// A full path in the form that lifts the length limit, so a deep tree can still be
// walked: "\\?\C:\..." (that form takes no forward slashes).
std::wstring longPath(const std::string& path) {
  std::wstring wide = widePath(path);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  if (wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\') return L"\\\\?\\" + wide;
  if (wide.size() >= 2 && wide[0] == L'\\' && wide[1] == L'\\' && wide.rfind(L"\\\\?\\", 0) != 0)
    return L"\\\\?\\UNC\\" + wide.substr(2);
  return wide;
}

// Whether the file at path holds exactly bytes.
bool sameBytes(const std::string& path, const std::string& bytes) {
  try {
    ReadableFile file;
    if (!file.open(path, FileKind::Archive) || file.size() != bytes.size()) return false;
    std::string buffer(65536, '\0');
    std::size_t at = 0;
    for (;;) {
      const std::ptrdiff_t n = file.read(buffer.data(), buffer.size());
      if (n < 0) return false;
      if (n == 0) return at == bytes.size();
      if (bytes.compare(at, static_cast<std::size_t>(n), buffer.data(),
                        static_cast<std::size_t>(n)) != 0)
        return false;
      at += static_cast<std::size_t>(n);
    }
  } catch (const Error&) {
    return false;
  }
}

}  // namespace

bool renameFolderNoReplace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING nothing at to is ever replaced.
  return MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), 0) != 0;
}

void removeFolderTree(const std::string& folder) {
  const DWORD a = GetFileAttributesW(longPath(folder).c_str());
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) return;
  // Depth first without recursion, so no depth of tree runs out of stack. A junction or
  // link is removed as such, never entered. Entries that cannot be removed are passed
  // over, level by level.
  struct Level {
    std::string path;
    std::vector<std::string> skipped;
  };
  std::vector<Level> levels;
  if (!(a & FILE_ATTRIBUTE_REPARSE_POINT)) levels.push_back({folder, {}});
  while (!levels.empty()) {
    Level& level = levels.back();
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(longPath(joinPath(level.path, "*")).c_str(), &found);
    std::string down;
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = win32::narrow(found.cFileName);
        if (name == "." || name == "..") continue;
        if (std::find(level.skipped.begin(), level.skipped.end(), name) != level.skipped.end())
          continue;
        const std::string path = joinPath(level.path, name);
        const std::wstring wide = longPath(path);
        const DWORD fa = found.dwFileAttributes;
        if (fa & FILE_ATTRIBUTE_READONLY)
          SetFileAttributesW(wide.c_str(), fa & ~FILE_ATTRIBUTE_READONLY);
        if ((fa & FILE_ATTRIBUTE_DIRECTORY) && !(fa & FILE_ATTRIBUTE_REPARSE_POINT)) {
          down = name;
          break;
        }
        const bool gone = (fa & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(wide.c_str())
                                                          : DeleteFileW(wide.c_str());
        if (!gone) level.skipped.push_back(name);
      } while (FindNextFileW(find, &found));
      FindClose(find);
    }
    if (!down.empty()) {
      levels.push_back({joinPath(level.path, down), {}});
      continue;
    }
    // Nothing more that can go: the folder itself, from its parent's level.
    const std::string path = level.path;
    levels.pop_back();
    if (!RemoveDirectoryW(longPath(path).c_str()) && !levels.empty())
      levels.back().skipped.push_back(extractFileName(path));
  }
  if (a & FILE_ATTRIBUTE_REPARSE_POINT) RemoveDirectoryW(longPath(folder).c_str());
}

std::int64_t ownProcessId() { return static_cast<std::int64_t>(GetCurrentProcessId()); }

bool processHasEnded(std::int64_t pid) {
  if (pid <= 0 || pid > 0xFFFFFFFFll) return false;
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process != nullptr) {
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return !running;
  }
  // A process we may not look at is still a process.
  return GetLastError() == ERROR_INVALID_PARAMETER;
}

void writeFileAtomic(const std::string& path, const std::string& bytes, Lasting lasting) {
  static std::atomic<unsigned> counter{0};
  const std::wstring target = widePath(path);
  const std::string folder = folderOf(path);

  // A read-only file is not replaced behind the user's back; the replaced file keeps its
  // attributes (hidden, for one).
  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool existed = attributes != INVALID_FILE_ATTRIBUTES;
  if (existed && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
    throw writeError(path);
  // A save that leaves the bytes as they are is not made: it would cost the disk a flush
  // for nothing (a Start saves files that seldom change). What killed saves left is still
  // cleared, as a made save would.
  if (existed) {
    if (sameBytes(path, bytes)) {
      removeStaleTemps(folder);
      return;
    }
  }

  std::wstring temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = widePath(joinPath(folder, std::string(kSaveTempPrefix) +
                                         std::to_string(GetCurrentProcessId()) + "." +
                                         std::to_string(counter++)));
    file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) throw writeError(path);

  bool ok = writeAll(file, bytes);
  if (ok && lasting == Lasting::PowerLoss) ok = FlushFileBuffers(file) != 0;
  if (!CloseHandle(file)) ok = false;
  const DWORD moveFlags =
      MOVEFILE_REPLACE_EXISTING | (lasting == Lasting::PowerLoss ? MOVEFILE_WRITE_THROUGH : 0);
  if (ok) ok = MoveFileExW(temp.c_str(), target.c_str(), moveFlags) != 0;
  if (!ok) {
    DeleteFileW(temp.c_str());
    throw writeError(path);
  }
  if (existed && attributes != FILE_ATTRIBUTE_NORMAL && attributes != FILE_ATTRIBUTE_ARCHIVE)
    SetFileAttributesW(target.c_str(), attributes);
  removeStaleTemps(folder);
}

ReadableFile::~ReadableFile() { close(); }

void ReadableFile::close() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

bool ReadableFile::open(const std::string& path, FileKind kind) {
  close();
  HANDLE file = CreateFileW(widePath(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // The common reasons read as the C library says them, as messages always have.
    const DWORD error = GetLastError();
    int code = 0;
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) code = ENOENT;
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) code = EACCES;
    reason_ = code != 0 ? std::error_code(code, std::generic_category()).message()
                        : win32::lastErrorText(error);
    return false;
  }
  // A device or pipe reached through the name is no file of the program.
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(file);
    throw Error(notRegularFileMessage(path));
  }
  const std::uint64_t size =
      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > fileLimit(kind)) {
    CloseHandle(file);
    throw Error(fileTooLargeMessage(path, kind));
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  size_ = left_ = size;
  reason_.clear();
  return true;
}

std::ptrdiff_t ReadableFile::read(char* buffer, std::size_t n) {
  if (handle_ == -1) return -1;
  n = static_cast<std::size_t>(std::min<std::uint64_t>({n, left_, 1u << 30}));
  if (n == 0) return 0;
  DWORD got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, static_cast<DWORD>(n), &got, nullptr))
    return -1;
  left_ -= got;
  return static_cast<std::ptrdiff_t>(got);
}

bool isHiddenOrSystem(const std::string& folder, const std::string& name) {
  const DWORD attributes = GetFileAttributesW(widePath(joinPath(folder, name)).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

// Windows keeps no bytes: without the file's change time at hand a file rewritten in place
// could not be told from one left alone.
bool recallFileBytes(const std::string& /*path*/, std::string& /*bytes*/) { return false; }

void keepFileBytes(const std::string& /*path*/, const ReadableFile& /*file*/,
                   const std::string& /*bytes*/) {}

bool saveChangesNothing(const std::string& /*path*/, const std::string& /*bytes*/) { return false; }

}  // namespace vantrel
