// The settings, the panel file and the instrument list are not read again while they show
// the stamp they showed when last read or saved. Whatever changes them from outside must
// still be seen.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/Error.h"
#include "platform/Files.h"
#include "support/TempDir.h"

namespace vantrel {
namespace {

using test::TempDir;

const std::string kBefore = "[Config]\r\nKey=before\r\n";
const std::string kAfter = "[Config]\r\nKey=after!\r\n";  // the same size

// The number of a process that has ended: its saves' leftovers are anyone's to clear.
int endedPid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

void rewriteInPlace(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, kAfter.data(), kAfter.size(), 0), static_cast<ssize_t>(kAfter.size()));
  close(fd);
}

void replaceByRename(const std::string& path) {
  test::writeFile(path + ".new", kAfter);
  ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
}

void replaceByLink(const std::string& path) {
  test::writeFile(path + ".other", kAfter);
  ASSERT_EQ(unlink(path.c_str()), 0);
  std::filesystem::create_symlink(path + ".other", path);
}

struct Change {
  const char* name;
  std::function<void(const std::string&)> apply;
  bool removed;
};

const Change kChanges[] = {
    {"RewrittenInPlace", rewriteInPlace, false},
    {"ReplacedByRename", replaceByRename, false},
    {"ReplacedByALink", replaceByLink, false},
    {"Removed", [](const std::string& p) { ASSERT_EQ(unlink(p.c_str()), 0); }, true},
};

// Files only old enough to be kept are kept: each case's file is made, then all wait once.
void letSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

TEST(FileMemo, AReadSeesEveryChangeMadeAfterTheLastRead) {
  TempDir dir;
  for (const Change& c : kChanges) dir.write(std::string(c.name) + ".ini", kBefore);
  letSettle();
  for (const Change& c : kChanges) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(std::string(c.name) + ".ini");
    std::string bytes;
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(readFileBytes(path, bytes, FileKind::Ini));
      EXPECT_EQ(bytes, kBefore);
    }
    c.apply(path);
    bytes.clear();
    EXPECT_EQ(readFileBytes(path, bytes, FileKind::Ini), !c.removed);
    EXPECT_EQ(bytes, c.removed ? "" : kAfter);
  }
}

TEST(FileMemo, ASaveOfUnchangedBytesStillMendsWhatChangedSince) {
  TempDir dir;
  for (const Change& c : kChanges) dir.write(std::string(c.name) + ".cfg", kBefore);
  dir.write("stale.cfg", kBefore);
  dir.write("readonly.cfg", kBefore);
  letSettle();
  // Saved unchanged twice: the second save is the one that may skip everything.
  auto saveUnchanged = [&](const std::string& name) {
    for (int i = 0; i < 2; ++i) writeFileAtomic(dir.file(name), kBefore);
  };
  for (const Change& c : kChanges) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.name) + ".cfg";
    saveUnchanged(name);
    c.apply(dir.file(name));
    writeFileAtomic(dir.file(name), kBefore);
    EXPECT_EQ(dir.read(name), kBefore);
  }

  // A killed save's leftover that appears after the last save is cleared by the next.
  saveUnchanged("stale.cfg");
  const std::string leftover = std::string(kSaveTempPrefix) + std::to_string(endedPid()) + ".0";
  dir.write(leftover, "half");
  writeFileAtomic(dir.file("stale.cfg"), kBefore);
  EXPECT_FALSE(dir.exists(leftover));

  // A file made read-only since is refused, as it is without a kept save.
  saveUnchanged("readonly.cfg");
  chmod(dir.file("readonly.cfg").c_str(), 0444);
  EXPECT_THROW(writeFileAtomic(dir.file("readonly.cfg"), kBefore), Error);
}

}  // namespace
}  // namespace vantrel
