#include "platform/ProgramFolder.h"

#include <filesystem>
#include <system_error>

#include "platform/Paths.h"

namespace vantrel {

#ifdef _WIN32
const char* const kMainProgram = "Vantrel.exe";
#else
const char* const kMainProgram = "vantrel";
#endif
const char* const kBackgroundProgram = "Scrimlay.exe";
const char* const kPopOutProgram = "Popwarden.exe";

std::string programPath(const std::string& appPath, const char* program) {
  return joinPath(appPath, program);
}

bool programPresent(const std::string& appPath, const char* program) {
  std::error_code ec;
  return std::filesystem::is_regular_file(fsPath(programPath(appPath, program)), ec);
}

}  // namespace vantrel
