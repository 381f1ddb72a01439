// Memory to read an instrument list and to import a panel archive, against the size of the
// list: vantrel-panel's peak resident size (show, and import of the exported archive) less
// its peak for a panel with a list of two rows (so the sorting is loaded for both), over
// the list file's size. Run by hand:
//   bench_list_memory [rounds]
// Default 5 rounds; lists of 1000 and 10000 rows, with lines of a usual length and with
// long ones (the list file's limit holds 10000 rows of about 400 bytes). The scratch
// files go into $TMPDIR (or /tmp).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchStats.h"

namespace {

namespace fs = std::filesystem;
using bench::Series;

// Peak resident size in KiB of the program run with args, its output thrown away; -1 when
// it did not end well.
long peakKiB(const fs::path& program, const std::vector<std::string>& args, const fs::path& home) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    setenv("APPDATA", home.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
      _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

std::string listText(int rows, std::size_t pathLength) {
  std::string text;
  for (int i = 0; i < rows; ++i) {
    std::string path = "Instruments_Cessna\\P@ASI.exe";
    if (path.size() < pathLength) path.insert(20, pathLength - path.size(), 'x');
    text += "\"Airspeed " + std::to_string(i) + "\",\"47000\",\"" + path +
            "\",\"Y\",\"239.255.50.10\",\"49000\",\"1\",\"" + std::to_string(i + 1) + "\"\r\n";
  }
  return text;
}

struct Case {
  const char* what;
  int rows;
  std::size_t pathLength;
};

}  // namespace

int main(int argc, char* argv[]) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const fs::path tool = fs::read_symlink("/proc/self/exe").parent_path() / "vantrel-panel";
  const char* tmp = std::getenv("TMPDIR");
  const fs::path root =
      fs::path(tmp && *tmp ? tmp : "/tmp") / ("vantrel-bench-list-" + std::to_string(getpid()));
  const fs::path program = root / "program", home = root / "home";
  const fs::path data = home / "Quorvane" / "Dexalune";
  fs::create_directories(program / "Instruments_Cessna");
  fs::copy_file(tool, program / "vantrel-panel");
  std::ofstream(program / "Instruments_Cessna" / "P@ASI.exe") << "#!/bin/sh\n";
  fs::create_directories(data);

  const auto panel = [&](const std::string& name, const std::string& list) {
    fs::create_directories(data / ("Panel_" + name));
    std::ofstream(data / ("Panel_" + name) / (name + ".cfg"), std::ios::binary) << list;
  };
  const auto run = [&](const std::vector<std::string>& args) {
    return peakKiB(program / "vantrel-panel", args, home);
  };

  std::printf(
      "vantrel-panel's peak resident size less its peak for a list of two rows, over the list "
      "file's size (%d rounds)\n",
      rounds);
  bench::printHeader("");
  const Case cases[] = {{"1000 rows, usual lines", 1000, 30},
                        {"10000 rows, usual lines", 10000, 30},
                        {"10000 rows, long lines", 10000, 300}};
  bool failed = false;
  for (const Case& c : cases) {
    panel("Empty", listText(2, 30));
    const std::string list = listText(c.rows, c.pathLength);
    panel("Full", list);
    const fs::path emptyArchive = root / "Empty.vnx", fullArchive = root / "Full.vnx";
    if (run({"export", "Empty", emptyArchive.string()}) < 0 ||
        run({"export", "Full", fullArchive.string()}) < 0) {
      std::fprintf(stderr, "export failed\n");
      failed = true;
      break;
    }
    Series show, import;
    for (int r = 0; r < rounds; ++r) {
      const long floorShow = run({"show", "Empty"}), fullShow = run({"show", "Full"});
      // An import makes the panel named after the archive: the same two panels again.
      for (const char* name : {"Empty", "Full"})
        fs::remove_all(data / (std::string("Panel_") + name));
      const long floorImport = run({"import", emptyArchive.string()});
      const long fullImport = run({"import", fullArchive.string()});
      if (floorShow < 0 || fullShow < 0 || floorImport < 0 || fullImport < 0) {
        std::fprintf(stderr, "a run failed\n");
        failed = true;
        break;
      }
      const double size = static_cast<double>(list.size());
      show.add(static_cast<double>(fullShow - floorShow) * 1024 / size);
      import.add(static_cast<double>(fullImport - floorImport) * 1024 / size);
    }
    if (failed) break;
    std::printf("  %s: list file %.2f MB\n", c.what, static_cast<double>(list.size()) / 1e6);
    bench::printRow("show, memory / list size", show, "x");
    bench::printRow("import, memory / list size", import, "x");
  }
  fs::remove_all(root);
  return failed ? 1 : 0;
}
