#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/posix/PosixPlatform.h"
#include "platform/posix/ProcIdentity.h"
#include "platform_test_util.h"

namespace vantrel {
namespace {

using namespace vantrel::testing;

class PosixProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    env.set("VANTREL_RECORD_DIR", dir.path());
    for (const char* v : {"VANTREL_RECORD_EXIT", "VANTREL_RECORD_IGNORE_TERM",
                          "VANTREL_RECORD_SPAWN_CHILD", "VANTREL_RECORD_MB"})
      env.set(v, std::nullopt);
  }

  std::string quotedHelper() const { return "\"" + RecordingInstrument + "\""; }

  // Starts the helper and waits until it has recorded its arguments.
  ProcessHandle startRecorded(const std::string& rest = "") {
    const ProcessHandle h = platform.createProcess(quotedHelper() + " " + rest);
    EXPECT_NE(h, 0u);
    if (h != 0) {
      EXPECT_TRUE(waitForArgs(dir.path(), platform.pidOf(h)).has_value());
    }
    return h;
  }

  std::size_t recordCount() const {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      n += e.path().extension() == ".args";
    return n;
  }

  TempDir dir;
  ScopedEnv env;
  PosixPlatform platform;
};

TEST_F(PosixProcessTest, ProgramReceivesTheTokensOfItsCommandLine) {
  // The program path may be written with backslashes, as stored catalog paths are.
  const std::string linkDir = dir / "Instruments_Brantic";
  std::filesystem::create_directory(linkDir);
  std::filesystem::create_symlink(RecordingInstrument, linkDir + "/P@ASI.exe");

  struct Case {
    std::string line;
    std::vector<std::string> argv;
  };
  const std::string h = RecordingInstrument;
  const Case cases[] = {
      {"\"" + dir.path() +
           "/Instruments_Brantic\\P@ASI.exe\" 5021 \"My Panel\" \"127.0.0.1\" \"45000\" \"1,5\" "
           "\"true\" "
           "\"0\" \"false\" \"2\" \"224.11.5.62\"",
       {linkDir + "/P@ASI.exe", "5021", "My Panel", "127.0.0.1", "45000", "1,5", "true", "0",
        "false", "2", "224.11.5.62"}},
      {"\"" + h + "\" \"a\" \"b c\" ", {h, "a", "b c"}},
      {"\"" + h + "\" ", {h}},
      {"\"" + h + "\" \"\" x", {h, "", "x"}},
      {"\"" + h + "\" C:\\dir\\ \"x\\\"y\" \"a\"b\" \"c\"", {h, "C:\\dir\\", "x\"y", "ab c"}},
      {h + " unquoted\tpath", {h, "unquoted", "path"}},
  };
  for (const Case& c : cases) {
    const ProcessHandle handle = platform.createProcess(c.line);
    ASSERT_NE(handle, 0u) << c.line;
    const auto argv = waitForArgs(dir.path(), platform.pidOf(handle));
    EXPECT_EQ(argv, c.argv) << c.line;
    platform.terminateProcess(handle, 0);
    platform.closeProcess(handle);
  }
}

TEST_F(PosixProcessTest, ProgramStartsCleanInAGroupOfItsOwn) {
  // State of the manager that must not leak into a started program.
  // Standard descriptors pass through as the manager has them (a CI run may lack stdin).
  std::string standard;
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) != -1) standard += (standard.empty() ? "" : " ") + std::to_string(fd);
  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int leaked = fcntl(devNull, F_DUPFD, 10);  // deliberately not close-on-exec
  close(devNull);
  ASSERT_GE(leaked, 10);
  sigset_t block, oldMask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  sigaddset(&block, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &block, &oldMask);
  auto oldPipe = signal(SIGPIPE, SIG_IGN);
  auto oldHup = signal(SIGHUP, SIG_IGN);

  const ProcessHandle handle = startRecorded("x");

  signal(SIGHUP, oldHup);
  signal(SIGPIPE, oldPipe);
  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  // The child leaves the manager's own descriptors as they were.
  EXPECT_NE(fcntl(leaked, F_GETFD), -1) << "the manager lost a descriptor to the start";
  close(leaked);

  const int pid = platform.pidOf(handle);
  EXPECT_EQ(infoValue(dir.path(), pid, "pgid"), std::to_string(pid));
  EXPECT_EQ(infoValue(dir.path(), pid, "fds"), standard);
  EXPECT_EQ(infoValue(dir.path(), pid, "blocked"), "");
  EXPECT_EQ(infoValue(dir.path(), pid, "ignored"), "");
  EXPECT_EQ(infoValue(dir.path(), pid, "cwd"), std::filesystem::current_path().string());
  EXPECT_TRUE(platform.terminateProcess(handle, 0));
  platform.closeProcess(handle);
}

TEST_F(PosixProcessTest, ProgramThatCannotRunGivesNoHandle) {
  const std::string notExecutable = dir / "plain.txt";
  std::ofstream(notExecutable) << "hello\n";
  const std::string garbage = dir / "garbage.exe";
  std::ofstream(garbage) << "\x01\x02\x03 not a program\n";
  chmod(garbage.c_str(), 0755);

  const std::string lines[] = {
      "",
      "   ",
      "\"\" x",
      "\"" + dir.path() + "/missing.exe\" 1 2",
      "\"" + dir.path() + "\"",
      "\"" + notExecutable + "\"",
      "\"" + garbage + "\"",
      "vantrel-no-such-program-on-path x",
  };
  for (const std::string& line : lines) EXPECT_EQ(platform.createProcess(line), 0u) << line;
  EXPECT_EQ(recordCount(), 0u);
  EXPECT_TRUE(childrenOf(getpid()).empty());
}

TEST_F(PosixProcessTest, TerminateEndsTheProcessAndCloseLeavesNoZombie) {
  struct Case {
    const char* env;
    bool expectKilled;
  };
  const Case cases[] = {
      {nullptr, true},
      {"VANTREL_RECORD_IGNORE_TERM", true},
      {"VANTREL_RECORD_EXIT", false},  // ended by itself before Stop
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env ? c.env : "plain");
    if (c.env) env.set(c.env, "1");
    const ProcessHandle handle = startRecorded();
    const int pid = platform.pidOf(handle);
    if (!c.expectKilled) {
      // Still held: a zombie, so its number cannot be handed out again.
      ASSERT_TRUE(waitUntil([&] { return processState(pid) == 'Z'; }, 2000));
    }
    EXPECT_EQ(platform.terminateProcess(handle, 0), c.expectKilled);
    EXPECT_TRUE(waitUntil([&] { return isDead(pid); }, 1000));
    EXPECT_FALSE(platform.terminateProcess(handle, 0));  // already ended
    platform.closeProcess(handle);
    EXPECT_TRUE(waitUntil([&] { return isGone(pid); }, 1000));
    EXPECT_FALSE(platform.terminateProcess(handle, 0));  // let go of
    if (c.env) env.set(c.env, std::nullopt);
  }
  EXPECT_FALSE(platform.terminateProcess(0, 0));
  EXPECT_FALSE(platform.terminateProcess(999999, 0));
  EXPECT_TRUE(childrenOf(getpid()).empty());
}

// A child's identity is taken from the clock and the started program, not from /proc; it
// must be what /proc shows, or a killed manager's successor would not know its instruments.
TEST_F(PosixProcessTest, ChildIdentityIsWhatProcShows) {
  const std::string linked = dir / "linked.exe";
  std::filesystem::create_symlink(RecordingInstrument, linked);
  const std::string script = dir / "script.exe";
  std::ofstream(script) << "#!/bin/sh\nexec sleep 30\n";
  chmod(script.c_str(), 0755);
  struct Case {
    std::string program;
    std::string recorded;  // the program the identity names
  };
  const Case cases[] = {
      {RecordingInstrument, std::filesystem::canonical(RecordingInstrument).string()},
      {linked, std::filesystem::canonical(RecordingInstrument).string()},
      // A script is named as started, where /proc names its interpreter.
      {script, std::filesystem::canonical(script).string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    // Enough starts that some fall across a tick of the clock.
    std::vector<ProcessHandle> handles;
    for (int i = 0; i < 25; ++i) handles.push_back(platform.createProcess("\"" + c.program + "\""));
    for (const ProcessHandle h : handles) {
      const std::optional<ProcessIdentity> id = platform.processIdentity(h);
      const std::optional<ProcessIdentity> proc = posix::identityOf(platform.pidOf(h));
      ASSERT_TRUE(id && proc);
      EXPECT_EQ(id->pid, proc->pid);
      EXPECT_EQ(id->startTime, proc->startTime);
      EXPECT_EQ(id->program, c.recorded);
      EXPECT_TRUE(platform.isRunning(*id));
    }
    for (const ProcessHandle h : handles) {
      const int pid = platform.pidOf(h);
      EXPECT_TRUE(platform.terminateProcess(h, 0));
      ASSERT_TRUE(waitUntil([&] { return processState(pid) == 'Z'; }, 2000));
      EXPECT_FALSE(platform.processIdentity(h)) << "an ended child is recorded";
      platform.closeProcess(h);
    }
  }
}

// Starts made at the same time on several threads each get a child of their own.
TEST_F(PosixProcessTest, StartsOnSeveralThreadsAtOnce) {
  constexpr int kThreads = 4, kEach = 10;
  std::vector<ProcessHandle> handles(kThreads * kEach);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        handles[static_cast<std::size_t>(t * kEach + i)] =
            platform.createProcess(quotedHelper() + " " + std::to_string(t * kEach + i));
    });
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < handles.size(); ++i) {
    ASSERT_NE(handles[i], 0u);
    const auto args = waitForArgs(dir.path(), platform.pidOf(handles[i]));
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(args->back(), std::to_string(i));
  }
  for (const ProcessHandle h : handles) {
    EXPECT_TRUE(platform.terminateProcess(h, 0));
    platform.closeProcess(h);
  }
}

TEST_F(PosixProcessTest, TerminateAlsoEndsWhatTheProgramStarted) {
  env.set("VANTREL_RECORD_SPAWN_CHILD", "1");
  for (bool leaderExits : {false, true}) {
    SCOPED_TRACE(leaderExits ? "program already ended" : "program running");
    env.set("VANTREL_RECORD_EXIT", leaderExits ? std::optional<std::string>("1") : std::nullopt);
    const ProcessHandle handle = startRecorded();
    const int pid = platform.pidOf(handle);
    const auto childText = readFile(dir / (std::to_string(pid) + ".child"));
    ASSERT_TRUE(childText.has_value());
    const int grandchild = std::stoi(*childText);
    if (leaderExits) {
      ASSERT_TRUE(waitUntil([&] { return processState(pid) == 'Z'; }, 2000));
    }
    ASSERT_FALSE(isDead(grandchild));

    EXPECT_EQ(platform.terminateProcess(handle, 0), !leaderExits);
    // The orphan is reaped by whoever adopts it; dead is what counts here.
    EXPECT_TRUE(waitUntil([&] { return isDead(grandchild); }, 1000));
    platform.closeProcess(handle);
    EXPECT_TRUE(waitUntil([&] { return isGone(pid); }, 1000));
  }
}

TEST_F(PosixProcessTest, FiftyProcessesAreGoneWithinASecondOfStop) {
  std::vector<ProcessHandle> handles;
  std::vector<int> pids;
  for (int i = 0; i < 50; ++i) {
    const ProcessHandle h =
        platform.createProcess(quotedHelper() + " \"" + std::to_string(i) + "\"");
    ASSERT_NE(h, 0u);
    handles.push_back(h);
    pids.push_back(platform.pidOf(h));
  }
  ASSERT_TRUE(waitUntil([&] { return recordCount() == 50; }, 10000));

  const auto start = std::chrono::steady_clock::now();
  for (ProcessHandle h : handles) EXPECT_TRUE(platform.terminateProcess(h, 0));
  for (ProcessHandle h : handles) platform.closeProcess(h);
  const bool allGone = waitUntil(
      [&] { return std::all_of(pids.begin(), pids.end(), [](int p) { return isGone(p); }); }, 1000);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  EXPECT_TRUE(allGone);
  RecordProperty("stop_fifty_ms", static_cast<int>(ms));
  std::printf("stop of 50 processes until all reaped: %lld ms\n", static_cast<long long>(ms));
  EXPECT_TRUE(childrenOf(getpid()).empty());
}

TEST_F(PosixProcessTest, StopDoesNotWaitForLargeChildrenToFinishDying) {
  // Freeing this much memory keeps a killed child dying for milliseconds.
  env.set("VANTREL_RECORD_MB", "256");
  std::vector<ProcessHandle> handles;
  std::vector<int> pids;
  for (int i = 0; i < 3; ++i) {
    handles.push_back(startRecorded());
    pids.push_back(platform.pidOf(handles.back()));
  }
  for (ProcessHandle h : handles) EXPECT_TRUE(platform.terminateProcess(h, 0));
  for (ProcessHandle h : handles) platform.closeProcess(h);
  const auto stillThere = std::count_if(pids.begin(), pids.end(), [](int p) { return !isGone(p); });
  EXPECT_GT(stillThere, 0) << "Stop waited until every child was reaped";
  // They are reaped in the background as they end, with no further call.
  EXPECT_TRUE(waitUntil(
      [&] { return std::all_of(pids.begin(), pids.end(), [](int p) { return isGone(p); }); },
      5000));
  EXPECT_TRUE(childrenOf(getpid()).empty());
}

TEST_F(PosixProcessTest, ChildLetGoWhileRunningIsReapedAfterItEnds) {
  const ProcessHandle handle = startRecorded();
  const int pid = platform.pidOf(handle);
  platform.closeProcess(handle);  // lets go only: the program goes on
  EXPECT_FALSE(isDead(pid));
  EXPECT_FALSE(platform.terminateProcess(handle, 0));

  kill(pid, SIGKILL);  // ended from outside, as a user closing it would
  // It is reaped in the background once it has ended, with no further call.
  EXPECT_TRUE(waitUntil([&] { return isGone(pid); }, 1000));
  const ProcessHandle other = startRecorded();
  platform.terminateProcess(other, 0);
  platform.closeProcess(other);
}

// Makes the next process of this namespace get pid; false where the host does not let us.
bool nextPidWillBe(int pid) {
  std::ofstream f("/proc/sys/kernel/ns_last_pid");
  if (!f) return false;
  f << (pid - 1);
  f.flush();
  return static_cast<bool>(f);
}

TEST_F(PosixProcessTest, StopNeverSignalsANumberAStrayReaperFreedForAnotherChild) {
  const ProcessHandle handle = startRecorded();
  const int pid = platform.pidOf(handle);
  // Something else in the process reaps the instrument, as a toolkit reaping "any child"
  // might, and the number goes to another child: the leader of a group of its own.
  kill(pid, SIGKILL);
  ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
  if (!nextPidWillBe(pid)) GTEST_SKIP() << "the next process number cannot be chosen here";
  const pid_t stranger = fork();
  ASSERT_GE(stranger, 0);
  if (stranger == 0) {
    setpgid(0, 0);
    for (;;) pause();
  }
  setpgid(stranger, stranger);
  if (stranger != pid) {
    kill(stranger, SIGKILL);
    waitpid(stranger, nullptr, 0);
    GTEST_SKIP() << "the number went elsewhere";
  }

  EXPECT_FALSE(platform.terminateProcess(handle, 0));
  platform.closeProcess(handle);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(processState(stranger).value_or('?'), 'Z') << "the stranger was signalled";
  siginfo_t info{};
  EXPECT_EQ(waitid(P_PID, static_cast<id_t>(stranger), &info, WEXITED | WNOHANG | WNOWAIT), 0)
      << "the stranger was reaped by the platform";
  kill(stranger, SIGKILL);
  waitpid(stranger, nullptr, 0);
}

TEST(PosixPlatformLifetime, DestructorReapsEndedChildrenAndKillsNothing) {
  TempDir dir;
  ScopedEnv env;
  env.set("VANTREL_RECORD_DIR", dir.path());
  env.set("VANTREL_RECORD_EXIT", std::nullopt);
  int killedPid = 0, runningPid = 0;
  {
    PosixPlatform platform;
    const ProcessHandle killed = platform.createProcess("\"" + RecordingInstrument + "\"");
    const ProcessHandle running = platform.createProcess("\"" + RecordingInstrument + "\"");
    killedPid = platform.pidOf(killed);
    runningPid = platform.pidOf(running);
    ASSERT_TRUE(waitForArgs(dir.path(), runningPid).has_value());
    EXPECT_TRUE(platform.terminateProcess(killed, 0));
    ASSERT_TRUE(waitUntil([&] { return processState(killedPid) == 'Z'; }, 1000));
  }
  EXPECT_TRUE(isGone(killedPid));
  EXPECT_FALSE(isDead(runningPid));
  kill(runningPid, SIGKILL);
  waitUntil([&] { return processState(runningPid) == 'Z'; }, 1000);
  waitpid(runningPid, nullptr, 0);  // the test's own clean-up of the child it left running
}

}  // namespace
}  // namespace vantrel
