#pragma once
// The benchmarks' baseline: a panel's instrument arguments, as Start hands them on,
// started by a plain spawn loop.
#include <spawn.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/TfrmMain.h"
#include "runtime/CommandLines.h"

extern char** environ;

namespace bench {

inline std::vector<std::vector<std::string>> plainArgvs(vantrel::TfrmMain& m) {
  const vantrel::LaunchContext c = m.MakeLaunchContext();
  std::vector<std::vector<std::string>> argvs;
  for (const auto& r : m.Instruments().rows()) {
    auto args = vantrel::instrumentArguments(c, r).arguments();
    std::replace(args[0].begin(), args[0].end(), '\\', '/');
    argvs.push_back(std::move(args));
  }
  return argvs;
}

inline std::vector<pid_t> spawnAll(const std::vector<std::vector<std::string>>& argvs) {
  std::vector<pid_t> pids;
  for (const auto& args : argvs) {
    std::vector<char*> cargv;
    for (const auto& a : args) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, cargv[0], nullptr, nullptr, cargv.data(), environ) == 0)
      pids.push_back(pid);
  }
  return pids;
}

}  // namespace bench
