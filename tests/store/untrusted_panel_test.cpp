// Panels from strangers: names and numbers in their files that would lead out of the data
// folder, out of the program folder or into other arguments. Every case runs through the
// same commands as the ribbon, and everything outside the data folder stays byte for byte.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "app/TfrmMain.h"
#include "store/Archive.h"
#include "store/InstrumentFile.h"
#include "platform/CommandLine.h"
#include "support/ArchiveBytes.h"
#include "support/FakePlatform.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

// Answers every prompt as a user who clicks OK and Yes, and keeps what it was told.
class AgreeingUi : public ScriptedUi {
 public:
  std::string archive, exportFile;
  ModalResult messageBox(MsgType type, const std::string& text, MsgButtons buttons,
                         ModalResult defaultButton) override {
    messages.push_back({type, text, buttons, defaultButton});
    return buttons == MsgButtons::YesNo ? ModalResult::Yes : ModalResult::OK;
  }
  ModalResult showModal(TForm& form) override {
    modalForms.push_back(form.Name);
    // A dialog that keeps refusing its entries is given up on, as a user would.
    return modalForms.size() < 50 ? ModalResult::OK : ModalResult::Cancel;
  }
  bool openFileDialog(const FileDialogOptions&, std::string& path) override {
    path = archive;
    return true;
  }
  bool saveFileDialog(const FileDialogOptions&, std::string& path) override {
    path = exportFile;
    return true;
  }
  bool inputBox(const std::string&, const std::string&, std::string&) override { return false; }
};

std::string row(const std::string& port, const std::string& path, const std::string& size,
                const std::string& instNo) {
  return "\"ASI\",\"" + port + "\",\"" + path + "\",\"Y\",\"224.11.5.62\",\"45000\",\"" + size +
         "\",\"" + instNo + "\"\r\n";
}
const std::string kAsi = "Instruments_Brantic\\P@ASI.exe";
const std::string kGoodRow = row("47000", kAsi, "1", "1");

// A data folder, a program folder beside it, and files outside both that a hostile panel
// aims at: home/Quorvane/victim, reached from a panel folder by three "..".
struct Machine {
  TempDir home, program;
  FakePlatform platform;
  AgreeingUi ui;
  std::unique_ptr<TSystemCritical> keepAwake;
  std::unique_ptr<TfrmMain> m;
  fs::path data, victim;

  Machine() {
    platform.appDataFolder = home.str();
    platform.exePath = (program.path() / "vantrel").string();
    ui.monitorList = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    data = home.path() / "Quorvane" / "Dexalune";
    victim = home.path() / "Quorvane" / "victim";
    program.write("Instruments_Brantic/P@ASI.exe", "asi");
    program.write("Instruments_Brantic/P@ASI.ini", "[Info]\r\nShortName=ASI\r\n");
    home.write("Quorvane/victim/victim.ini", "[Position]\r\nMonitor=7\r\n");
    home.write("Quorvane/victim/victim.cfg", kGoodRow);
    home.write("Quorvane/victim/keep.txt", "keep");
    home.write("Quorvane/victim/ScrimlayImage.png", "picture");
    home.write("Quorvane/victim/tool.exe", "not a catalog program");
    ui.exportFile = home.file("export/mine.vnx");
    // A folder a stranger's files may have left: through it "Panel_..\.." is a way out on
    // POSIX too.
    fs::create_directories(data / "Panel_..");
  }
  fs::path panel(const std::string& name) {
    fs::create_directories(data / ("Panel_" + name));
    return data / ("Panel_" + name);
  }
  // Everything outside the data folder, but the user's own export file.
  std::map<std::string, std::string> outside() {
    auto all = snapshot(home.path());
    std::map<std::string, std::string> out;
    for (const auto& [path, bytes] : all)
      if (path.rfind("Quorvane/Dexalune", 0) != 0 && path.rfind("export", 0) != 0)
        out[path] = bytes;
    for (const auto& [path, bytes] : snapshot(program.path())) out["program/" + path] = bytes;
    return out;
  }
  void start(std::vector<std::string> arguments) {
    keepAwake = std::make_unique<TSystemCritical>(platform);
    m = std::make_unique<TfrmMain>(platform, ui, *keepAwake, std::move(arguments));
    m->FormCreate();
    m->FormShow();
  }
  // Every command that writes, removes or starts something, on every row.
  void work() {
    m->execute("aStartPanel");
    m->execute("aStopPanel");
    for (int i = 0; i < static_cast<int>(m->Instruments().size()); ++i) {
      m->lvInstrumentsSelected = i;
      m->execute("aResetPos");
    }
    m->execute("aSendToMonitor");
    m->execute("aEditSettings");
    m->execute("aExport");
    for (std::size_t n = m->Instruments().size(); n > 0; --n) {
      m->lvInstrumentsSelected = 0;
      m->execute("aDeleteInstrument");
    }
    m->execute("aDeletePanel");
  }
  // Every started program lies in the program folder and gets its eleven arguments.
  void expectOnlyCatalogProgramsStarted() {
    for (const std::string& line : platform.startedCommandLines()) {
      const std::vector<std::string> argv = splitCommandLine(line);
      ASSERT_EQ(argv.size(), 11u) << line;
      EXPECT_EQ(argv[0].rfind(program.str(), 0), 0u) << line;
      EXPECT_EQ(argv[0].find(".."), std::string::npos) << line;
    }
  }
};

struct HostileCase {
  const char* what;
  // Lays the panel "Evil" out in the data folder; returns the name to open at start.
  std::function<std::string(Machine&)> lay;
};

std::string evil(Machine& f, const std::string& cfg, const std::string& ini = "",
                 const std::string& scrimlay = "") {
  const fs::path p = f.panel("Evil");
  writeFile(p / "Evil.cfg", cfg);
  if (!ini.empty()) writeFile(p / "Evil.ini", "[Config]\r\n" + ini);
  if (!scrimlay.empty()) writeFile(p / "Scrimlay.ini", scrimlay);
  // Through a folder of the instrument's stem, an instance number can climb out on POSIX.
  fs::create_directories(p / "ASI");
  return "Evil";
}

// Imported from an archive named Evil.vnx, as a stranger would hand it over.
std::string imported(Machine& f, const std::string& cfg, const std::string& ini) {
  std::string bytes = goodRecord("", "Evil.cfg", cfg) +
                      goodRecord("", "Evil.ini", "[Config]\r\n" + ini) +
                      goodRecord("ASI\\", "readme.txt", "x");
  f.ui.archive = f.home.write("downloads/Evil.vnx", bytes);
  return "";
}

std::string link(Machine& f, const std::string& name, const fs::path& target) {
  fs::create_symlink(target, f.panel("Evil") / name);
  return "Evil";
}

const std::vector<HostileCase>& hostileCases() {
  static const std::vector<HostileCase> cases = {
      {"PanelName with backslashes",
       [](Machine& f) { return evil(f, kGoodRow, "PanelName=..\\..\\..\\victim\r\n"); }},
      {"PanelName with slashes",
       [](Machine& f) { return evil(f, kGoodRow, "PanelName=../../../victim\r\n"); }},
      {"PanelName absolute",
       [](Machine& f) { return evil(f, kGoodRow, "PanelName=" + f.victim.string() + "\r\n"); }},
      {"PanelName with a drive",
       [](Machine& f) { return evil(f, kGoodRow, "PanelName=C:\\victim\r\n"); }},
      {"imported PanelName with backslashes",
       [](Machine& f) { return imported(f, kGoodRow, "PanelName=..\\..\\..\\victim\r\n"); }},
      {"imported PanelName with slashes",
       [](Machine& f) { return imported(f, kGoodRow, "PanelName=../../../victim\r\n"); }},
      {"InstNo with backslashes",
       [](Machine& f) { return evil(f, row("47000", kAsi, "1", "\\..\\..\\..\\victim\\victim")); }},
      {"InstNo with slashes",
       [](Machine& f) { return evil(f, row("47000", kAsi, "1", "/../../../victim/victim")); }},
      {"imported InstNo",
       [](Machine& f) {
         return imported(f, row("47000", kAsi, "1", "/../../../victim/victim"), "");
       }},
      {"InstNo with blanks and a quote",
       [](Machine& f) { return evil(f, row("47000", kAsi, "1", "1\"\" \"\"-x")); }},
      {"Path Name up and out with backslashes",
       [](Machine& f) {
         return evil(f, row("47000", "..\\Quorvane\\victim\\tool.exe", "1", "1"));
       }},
      {"Path Name up and out with slashes",
       [](Machine& f) {
         return evil(f, row("47000", "Instruments_Brantic/../../tool.exe", "1", "1"));
       }},
      {"Path Name absolute",
       [](Machine& f) {
         return evil(f, row("47000", (f.victim / "tool.exe").string(), "1", "1"));
       }},
      {"Path Name with a drive",
       [](Machine& f) { return evil(f, row("47000", "C:\\victim\\tool.exe", "1", "1")); }},
      {"port with blanks",
       [](Machine& f) { return evil(f, row("47000 --evil x", kAsi, "1", "1")); }},
      {"empty port", [](Machine& f) { return evil(f, row("", kAsi, "1", "1")); }},
      {"size with a quote",
       [](Machine& f) { return evil(f, row("47000", kAsi, "1\"\" \"\"--evil", "1")); }},
      {"size ending in a backslash",
       [](Machine& f) { return evil(f, row("47000", kAsi, "1\\", "1")); }},
      {"PanelMonitor with a quote",
       [](Machine& f) { return evil(f, kGoodRow, "PanelMonitor=0\" \"--evil\r\n"); }},
      {"picture name leading out",
       [](Machine& f) {
         return evil(f, kGoodRow, "PanelBGImage=..\\..\\..\\victim\\ScrimlayImage.png\r\n",
                     "[Settings]\r\nType=1\r\nImageFileName=../../../victim/ScrimlayImage.png\r\n");
       }},
      {"absolute picture name",
       [](Machine& f) {
         return evil(f, kGoodRow, "PanelBGImage=" + (f.victim / "keep.txt").string() + "\r\n",
                     "[Settings]\r\nType=1\r\n");
       }},
      {"panel name from the settings file",
       [](Machine& f) {
         f.home.write("Quorvane/Dexalune/vantrel.ini",
                      "[Config]\r\nLastPanelUsed=..\\..\\..\\victim\\victim\r\n");
         return std::string();
       }},
      {"panel name on the command line",
       [](Machine&) { return std::string("../../../victim/victim"); }},
      {"links to files outside",
       [](Machine& f) {
         evil(f, row("47000", kAsi, "1", "1"), "PanelName=Evil\r\n");
         link(f, "ASI1.ini", f.victim / "victim.ini");
         link(f, "Scrimlay.ini", f.victim / "keep.txt");
         link(f, "ScrimlayImage.png", f.victim / "ScrimlayImage.png");
         link(f, "notes.txt", f.victim / "keep.txt");
         return link(f, "Other.ini", f.victim / "victim.ini");
       }},
      {"instrument list and panel file as links",
       [](Machine& f) {
         const fs::path p = f.panel("Evil");
         fs::create_symlink(f.victim / "victim.cfg", p / "Evil.cfg");
         return link(f, "Evil.ini", f.victim / "victim.ini");
       }},
      {"panel folder as a link",
       [](Machine& f) {
         fs::create_symlink(f.victim, f.data / "Panel_victim");
         return std::string("victim");
       }},
  };
  return cases;
}

TEST(UntrustedPanel, NothingOutsideTheDataFolderChanges) {
  for (const HostileCase& c : hostileCases()) {
    SCOPED_TRACE(c.what);
    Machine f;
    const std::string name = c.lay(f);
    const auto before = f.outside();
    f.start(name.empty() ? std::vector<std::string>{} : std::vector<std::string>{name});
    if (!f.ui.archive.empty()) f.m->execute("aImport");
    f.work();
    EXPECT_EQ(f.outside(), before);
    f.expectOnlyCatalogProgramsStarted();
    // Whatever was current, its name was a panel folder's name.
    EXPECT_EQ(f.m->CurrentPanel().find_first_of("\\/:"), std::string::npos) << f.m->CurrentPanel();
  }
}

TEST(UntrustedPanel, RowsThatWouldLeaveTheProgramFolderOrSpillArgumentsAreNotStarted) {
  struct Refused {
    std::string row, reason;
  };
  const std::vector<Refused> refused = {
      {row("47000", "..\\..\\bin\\tool.exe", "1", "1"), "lies outside the program folder"},
      {row("47000", "/usr/bin/env", "1", "1"), "lies outside the program folder"},
      {row("47000", "C:\\Windows\\notepad.exe", "1", "1"), "lies outside the program folder"},
      {row("47000", "Instruments_Brantic\\", "1", "1"), "lies outside the program folder"},
      {row("47000 -x", kAsi, "1", "1"), "its port 47000 -x is not a number"},
      {row("", kAsi, "1", "1"), "its port  is not a number"},
      {row("-47000", kAsi, "1", "1"), "is not a number"},
      {row("47000", kAsi, "1", "1 2"), "its instance number 1 2 is not a number"},
      {row("47000", kAsi, "1\"\" \"\"-x", "1"), "would not reach it as one argument"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.row);
    Machine f;
    const fs::path p = f.panel("Mixed");
    // The hostile row between two sound ones: the sound ones still start.
    writeFile(p / "Mixed.cfg", row("47001", kAsi, "1", "1") + r.row + row("47002", kAsi, "1", "2"));
    writeFile(p / "Mixed.ini", "[Config]\r\nShowBackground=0\r\n");
    // Started at once: a panel named on the command line is started.
    f.start({"Mixed"});
    EXPECT_EQ(f.platform.startedCommandLines().size(), 2u);
    f.expectOnlyCatalogProgramsStarted();
    // Told once, after the rest was started.
    std::vector<ScriptedUi::Message> told;
    for (const auto& message : f.ui.messages)
      if (message.text.rfind("Not started:\n", 0) == 0) told.push_back(message);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].type, MsgType::Warning);
    EXPECT_NE(told[0].text.find(r.reason), std::string::npos) << told[0].text;
  }
}

TEST(UntrustedPanel, APanelIsNamedByItsFolderWhateverItsPanelFileSays) {
  Machine f;
  evil(f, kGoodRow, "PanelName=Other\r\n");
  f.start({"Evil"});
  f.m->execute("aStopPanel");
  EXPECT_EQ(f.m->CurrentPanel(), "Evil");
  EXPECT_EQ(f.m->DocumentName, "Evil");
  // Edit Panel puts the file right.
  f.m->execute("aEditSettings");
  EXPECT_NE(readFile(f.data / "Panel_Evil" / "Evil.ini").find("PanelName=Evil\r\n"),
            std::string::npos);

  // An archive whose list already carries the file's name still gets its name put right.
  Machine g;
  imported(g, kGoodRow, "PanelName=..\\..\\x\r\n");
  g.start({});
  g.m->execute("aImport");
  EXPECT_EQ(g.m->CurrentPanel(), "Evil");
  EXPECT_EQ(readFile(g.data / "Panel_Evil" / "Evil.ini"), "[Config]\r\nPanelName=Evil\r\n");
}

TEST(UntrustedPanel, NamesThatCannotBeAPanelAreRefusedWithAClearMessage) {
  for (const std::string name : {"..\\..\\x", "../x", "a:b", "/etc"}) {
    Machine f;
    f.start({name});
    EXPECT_EQ(f.m->CurrentPanel(), "");
    ASSERT_FALSE(f.ui.messages.empty()) << name;
    EXPECT_EQ(f.ui.messages[0].text.rfind("Invalid panel name: " + name, 0), 0u)
        << f.ui.messages[0].text;
  }
}

// --- special files, deep trees and oversized files ------------------------------------
// Each case runs in a child process of its own with a time limit and a memory limit: a
// case that hangs or grows without end fails, it does not stall the suite or the machine.

struct Bounded {
  bool ended = false;  // within the time
  int status = -1;
  long peakKb = 0;
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr int kCaseSeconds = 30;
// Far above what any case needs (tens of MB); what a runaway read reaches in a second.
constexpr long kCaseMemoryKb = 400 * 1024;

// The failures the current test has recorded so far.
int failureCount() {
  const ::testing::TestResult* result =
      ::testing::UnitTest::GetInstance()->current_test_info()->result();
  int n = 0;
  for (int i = 0; i < result->total_part_count(); ++i)
    if (result->GetTestPartResult(i).failed()) ++n;
  return n;
}

Bounded runBounded(const std::function<void()>& body) {
  std::cout.flush();
  const int failedBefore = failureCount();
  const pid_t pid = fork();
  if (pid == 0) {
    // The memory limit holds the child to it (sanitizers reserve address space of their
    // own, so there the peak is only measured).
    if (!kSanitized) {
      const rlimit limit{static_cast<rlim_t>(2) * kCaseMemoryKb * 1024,
                         static_cast<rlim_t>(2) * kCaseMemoryKb * 1024};
      setrlimit(RLIMIT_AS, &limit);
    }
    body();
    std::cout.flush();
    _exit(failureCount() > failedBefore ? 1 : 0);
  }
  Bounded r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kCaseSeconds);
  rusage usage{};
  int status = 0;
  for (;;) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) {
      r.ended = true;
      r.status = status;
      r.peakKb = usage.ru_maxrss;
      return r;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      r.peakKb = usage.ru_maxrss;
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void expectBounded(const Bounded& r) {
  EXPECT_TRUE(r.ended) << "still running after " << kCaseSeconds << " s";
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << "status " << r.status;
  EXPECT_LT(r.peakKb, kCaseMemoryKb) << "peak memory " << r.peakKb << " kB";
}

enum class Special { Fifo, Socket, Device, DeviceLink, HardLink };

const char* specialName(Special kind) {
  switch (kind) {
    case Special::Fifo:
      return "a pipe";
    case Special::Socket:
      return "a socket";
    case Special::Device:
      return "a device node";
    case Special::DeviceLink:
      return "a link to a device";
    case Special::HardLink:
      return "a hard link to a file outside";
  }
  return "";
}

// Puts a special file of kind at path in place of what is there. False when this machine
// does not let it be made (a device node needs the right to make one).
bool makeSpecial(Special kind, const fs::path& path, const fs::path& outsideFile) {
  std::error_code ec;
  fs::remove(path, ec);
  switch (kind) {
    case Special::Fifo:
      return ::mkfifo(path.c_str(), 0644) == 0;
    case Special::Socket: {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (fd < 0 || path.string().size() >= sizeof address.sun_path) return false;
      std::strcpy(address.sun_path, path.c_str());
      const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      return bound;
    }
    case Special::Device:
      // The zero device: read without a limit, it never ends.
      return ::mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;
    case Special::DeviceLink:
      return ::symlink("/dev/zero", path.c_str()) == 0;
    case Special::HardLink:
      return ::link(outsideFile.c_str(), path.c_str()) == 0;
  }
  return false;
}

struct Role {
  const char* what;
  const char* file;  // below the data folder
  bool reported;     // a special file here is read, and refused with a message
};

const std::vector<Role>& roles() {
  static const std::vector<Role> list = {
      {"settings file", "vantrel.ini", true},
      {"panel file", "Panel_Evil/Evil.ini", true},
      {"instrument list file", "Panel_Evil/Evil.cfg", true},
      {"background file", "Panel_Evil/Scrimlay.ini", true},
      {"placement file", "Panel_Evil/ASI1.ini", true},
      {"background picture", "Panel_Evil/ScrimlayImage.png", false},
      {"other file of the panel", "Panel_Evil/notes.txt", false},
      {"entry of the data folder", "Panel_Other", false},
  };
  return list;
}

// The panel Evil with every kind of file, each a sound one.
void soundPanel(Machine& f) {
  const fs::path p = f.panel("Evil");
  writeFile(p / "Evil.cfg", kGoodRow);
  writeFile(p / "Evil.ini", "[Config]\r\nPanelName=Evil\r\nPanelBGImage=ScrimlayImage.png\r\n");
  writeFile(p / "Scrimlay.ini", "[Settings]\r\nType=1\r\nImageFileName=ScrimlayImage.png\r\n");
  writeFile(p / "ASI1.ini", "[Position]\r\nMonitor=0\r\n");
  writeFile(p / "ScrimlayImage.png", "picture");
  writeFile(p / "notes.txt", "notes");
}

bool anyMessageHolds(const Machine& f, const std::string& text) {
  for (const auto& m : f.ui.messages)
    if (m.text.find(text) != std::string::npos) return true;
  return false;
}

TEST(UntrustedPanel, SpecialFilesInEveryRoleNeitherHangNorGrowAndChangeNothingOutside) {
  for (const Special kind :
       {Special::Fifo, Special::Socket, Special::Device, Special::DeviceLink, Special::HardLink}) {
    for (const Role& role : roles()) {
      SCOPED_TRACE(std::string(specialName(kind)) + " as the " + role.what);
      const Bounded r = runBounded([&] {
        Machine f;
        soundPanel(f);
        if (!makeSpecial(kind, f.data / role.file, f.victim / "victim.ini")) {
          std::cout << "  (" << specialName(kind) << " cannot be made here)\n";
          return;
        }
        const auto before = f.outside();
        f.start({"Evil"});
        const bool loaded = f.m->CurrentPanel() == "Evil";
        f.work();
        // Load Panel, with the panels as they are now.
        f.m->execute("aLoadPanel");
        EXPECT_EQ(f.outside(), before);
        // (Reset Position takes a link at the placement file away before it writes there.)
        const bool linkTakenAway =
            kind == Special::DeviceLink && std::string(role.what) == "placement file";
        if (role.reported && kind != Special::HardLink && !linkTakenAway) {
          EXPECT_TRUE(anyMessageHolds(f, "is not a regular file"));
        }
        // Delete Panel took the panel folder whole, whatever lay in it.
        if (loaded) {
          EXPECT_FALSE(fs::exists(f.data / "Panel_Evil"));
        }
      });
      expectBounded(r);
    }
  }
}

// A tree of depth folders "d" below folder, a file at the bottom; made one level at a
// time, so no path is ever longer than one name.
void deepTree(const fs::path& folder, int depth) {
  fs::create_directories(folder);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
    ASSERT_GE(fd, 0);
  }
  const int file = ::openat(fd, "bottom.txt", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::write(file, "x", 1), 1);
  ::close(file);
  ::close(fd);
}

std::string deepFolderPath(int depth) {
  std::string path;
  for (int i = 0; i < depth; ++i) path += "d\\";
  return path;
}

// The names in the data folder (work folders included), to see that nothing was left.
std::vector<std::string> dataEntries(const Machine& f) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(f.data)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(UntrustedPanel, DeepTreesLeaveNothingBehind) {
  constexpr int kDepth = 100;
  struct DeepCase {
    const char* what;
    std::function<void(Machine&)> run;
  };
  const std::vector<DeepCase> cases = {
      {"a panel folder holding a deep tree, deleted",
       [](Machine& f) {
         soundPanel(f);
         deepTree(f.data / "Panel_Evil" / "sub", kDepth);
         const auto before = dataEntries(f);
         f.start({"Evil"});
         f.work();
         EXPECT_FALSE(fs::exists(f.data / "Panel_Evil"));
         // Only the settings file the start wrote beside what was there.
         auto after = dataEntries(f);
         std::erase(after, "vantrel.ini");
         auto expected = before;
         std::erase(expected, "Panel_Evil");
         EXPECT_EQ(after, expected);
       }},
      {"an archive of a deep tree and no instrument list, refused",
       [](Machine& f) {
         f.ui.archive =
             f.home.write("downloads/Evil.vnx", goodRecord(deepFolderPath(kDepth), "x.txt", "x") +
                                                    goodRecord("", "Evil.ini", "[Config]\r\n"));
         f.start({});
         const auto before = snapshot(f.data);
         f.m->execute("aImport");
         EXPECT_TRUE(anyMessageHolds(f, "holds no instrument list file"));
         EXPECT_EQ(snapshot(f.data), before);
       }},
      {"a damaged archive after a deep tree",
       [](Machine& f) {
         f.ui.archive = f.home.write("downloads/Evil.vnx",
                                     goodRecord("", "Evil.cfg", kGoodRow) +
                                         goodRecord(deepFolderPath(kDepth), "x.txt", "x") +
                                         rawRecord("", "y.ini", 10, "not zlib at all"));
         f.start({});
         const auto before = snapshot(f.data);
         f.m->execute("aImport");
         EXPECT_TRUE(anyMessageHolds(f, "zlib returned: data error"));
         EXPECT_EQ(snapshot(f.data), before);
       }},
      {"an archive of a deep tree, imported and deleted",
       [](Machine& f) {
         f.ui.archive = f.home.write("downloads/Evil.vnx",
                                     goodRecord("", "Evil.cfg", kGoodRow) +
                                         goodRecord(deepFolderPath(kDepth), "x.txt", "x"));
         f.start({});
         const auto before = dataEntries(f);
         f.m->execute("aImport");
         EXPECT_EQ(f.m->CurrentPanel(), "Evil");
         f.m->execute("aDeletePanel");
         EXPECT_EQ(dataEntries(f), before);
       }},
      {"work folders of killed runs, deeper than any path, removed at the next start",
       [](Machine& f) {
         // An import folder of an earlier version and one of a run that has ended.
         const pid_t gone = fork();
         if (gone == 0) _exit(0);
         waitpid(gone, nullptr, 0);
         deepTree(f.data / "~Import_0123456789abcdef", 3000);
         deepTree(f.data / ("~Import_" + std::to_string(gone) + "_0123456789abcdef"), 3000);
         const auto before = dataEntries(f);
         f.start({});
         auto after = before;
         std::erase_if(after, [](const std::string& n) { return n[0] == '~'; });
         EXPECT_EQ(dataEntries(f), after);
       }},
  };
  for (const DeepCase& c : cases) {
    SCOPED_TRACE(c.what);
    expectBounded(runBounded([&] {
      Machine f;
      c.run(f);
    }));
  }
}

// A zlib stream of count copies of piece, made a piece at a time.
std::string deflateRepeated(const std::string& piece, std::size_t count) {
  z_stream zs{};
  deflateInit(&zs, Z_DEFAULT_COMPRESSION);
  std::string out;
  char buffer[65536];
  for (std::size_t i = 0; i <= count; ++i) {
    const bool last = i == count;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    zs.avail_in = last ? 0 : static_cast<uInt>(piece.size());
    do {
      zs.next_out = reinterpret_cast<Bytef*>(buffer);
      zs.avail_out = sizeof buffer;
      deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
      out.append(buffer, sizeof buffer - zs.avail_out);
    } while (zs.avail_out == 0);
  }
  deflateEnd(&zs);
  return out;
}

TEST(UntrustedPanel, OversizedListsAreRefusedInBoundedMemory) {
  std::string rows;
  while (rows.size() < 1024 * 1024) rows += kGoodRow;
  // 200 MB of rows in an archive of a few hundred kilobytes.
  const std::string bomb =
      rawRecord("", "Evil.cfg", 200 * rows.size(), deflateRepeated(rows, 200)) +
      goodRecord("", "Evil.ini", "[Config]\r\n");
  struct ListCase {
    const char* what;
    std::function<void(Machine&)> lay;
    std::string message;
  };
  const std::vector<ListCase> cases = {
      {"a list larger than a list may be",
       [&](Machine& f) {
         writeFile(f.panel("Evil") / "Evil.cfg", rows + rows + rows + rows + rows);
       },
       "is larger than 4 MiB, the most an instrument list file may hold"},
      {"a list of more rows than a panel may have",
       [&](Machine& f) {
         std::string many;
         for (std::size_t i = 0; i <= kMaxInstrumentRows; ++i) many += ",,,,,,,\r\n";
         writeFile(f.panel("Evil") / "Evil.cfg", many);
       },
       "rows, the most a panel may have"},
      {"an archive holding a 200 MB list",
       [&](Machine& f) { f.ui.archive = f.home.write("downloads/Evil.vnx", bomb); },
       "is larger than 4 MiB, the most an instrument list file may hold"},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.what);
    expectBounded(runBounded([&] {
      Machine f;
      c.lay(f);
      f.start(f.ui.archive.empty() ? std::vector<std::string>{"Evil"} : std::vector<std::string>{});
      const auto before = dataEntries(f);
      if (!f.ui.archive.empty()) {
        f.m->execute("aImport");
        EXPECT_EQ(dataEntries(f), before);
      }
      EXPECT_TRUE(anyMessageHolds(f, c.message));
      EXPECT_EQ(f.m->CurrentPanel(), "");
    }));
  }
}

}  // namespace
}  // namespace vantrel::test
