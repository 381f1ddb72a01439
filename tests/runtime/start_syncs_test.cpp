// Disk syncs of a Start, counted with strace: a Start that changes no file syncs nothing.
// Every save it makes leaves the bytes as they are, and the run-state file it writes has
// only to outlive a killed manager, not a power loss.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "store/InstrumentFile.h"
#include "support/TempDir.h"

extern char** environ;

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

std::string findStrace() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace"})
    if (::access(path, X_OK) == 0) return path;
  return {};
}

// Runs the helper under strace (bounded to 60 s) and returns the number of sync calls,
// or -1 when the run failed.
int syncsOfOneStart(const std::string& strace, const TempDir& dir) {
  const std::string log = dir.file("strace.log");
  const std::string helper = std::string(VANTREL_TEST_HELPERS) + "/start_once";
  // The leak checker of a sanitized build cannot run under a tracer; the syncs are the same.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanOptions =
      "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
  std::vector<std::string> args = {strace,
                                   "-f",
                                   "-qq",
                                   "-E",
                                   asanOptions,
                                   "-o",
                                   log,
                                   "-e",
                                   "trace=fsync,fdatasync,sync_file_range,syncfs,sync,msync",
                                   helper,
                                   dir.file("home"),
                                   dir.file("program"),
                                   "One"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, strace.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "start_once under strace did not end";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "start_once failed under strace; log:\n" << readFile(log);
    return -1;
  }
  // "<pid> fsync(5) = 0", or split in two for a call another thread interrupted.
  const std::regex call(R"(^\d+\s+(fsync|fdatasync|sync_file_range|syncfs|sync|msync)\()");
  std::istringstream lines(readFile(log));
  int count = 0;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_search(line, call)) ++count;
  return count;
}

TEST(StartSyncs, AStartThatChangesNoFileSyncsNothing) {
  const std::string strace = findStrace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed (scripts/setup.sh installs it)";
  TempDir dir;
  // One instrument, a stand-in that waits to be killed, and no background.
  fs::create_directories(dir.file("program/Instruments_Brantic"));
  fs::copy_file(std::string(VANTREL_TEST_HELPERS) + "/idle_instrument",
                dir.file("program/Instruments_Brantic/P@ASI.exe"));
  InstrumentList list;
  InstrumentRow row;
  row.Checked = true;
  row.setCaption("ASI");
  row.setColumns({"47000", "Instruments_Brantic\\P@ASI.exe", "224.11.5.62", "45000", "1", "1"});
  list.add(row);
  const std::string data = "home/Quorvane/Dexalune/";
  // Hand-written: blanks after the commas, so the first Start's save rewrites it.
  dir.write(data + "Panel_One/One.cfg",
            "\"ASI\", \"47000\", \"Instruments_Brantic\\P@ASI.exe\", \"Y\", \"224.11.5.62\", "
            "\"45000\", \"1\", \"1\"\r\n");
  dir.write(data + "Panel_One/One.ini", "[Config]\r\nShowBackground=0\r\n");
  dir.write(data + "vantrel.ini", "[Config]\r\nXPlanePopOutChecking=no\r\n");

  // The first Start writes the list in its own form and settles "AdapterIPAddress".
  const int first = syncsOfOneStart(strace, dir);
  ASSERT_GE(first, 0);
  EXPECT_EQ(dir.read(data + "Panel_One/One.cfg"), instrumentFileText(list, "224.11.5.62", "45000"));
  EXPECT_NE(dir.read(data + "vantrel.ini").find("AdapterIPAddress=Auto"), std::string::npos);

  // The second changes nothing but the run-state file, which is renamed into place unsynced.
  const auto cfgTime = fs::last_write_time(dir.file(data + "Panel_One/One.cfg"));
  const int second = syncsOfOneStart(strace, dir);
  ASSERT_GE(second, 0);
  EXPECT_EQ(second, 0) << "syncs of a Start that changes no file";
  EXPECT_GT(first, second) << "the first Start's saves are synced";
  EXPECT_EQ(fs::last_write_time(dir.file(data + "Panel_One/One.cfg")), cfgTime);
}

}  // namespace
}  // namespace vantrel::test
