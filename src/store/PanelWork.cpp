#include "store/PanelWork.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>

#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "store/IniFile.h"
#include "store/PanelFolder.h"

namespace vantrel {

namespace {

namespace fs = std::filesystem;

const char* const kWorkKinds[] = {"New", "Copy", "Delete", "Import"};
constexpr std::size_t kRandomDigits = 16;

bool isHexDigits(const std::string& s) {
  if (s.size() != kRandomDigits) return false;
  for (const char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string randomHex() {
  static std::mutex mutex;
  static std::mt19937_64 random{std::random_device{}()};
  std::lock_guard<std::mutex> lock(mutex);
  char digits[kRandomDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random()));
  return digits;
}

bool existsOrUnknown(const std::string& path) {
  std::error_code ec;
  // A link counts as taken, whether or not it leads anywhere.
  const auto st = fs::symlink_status(fsPath(path), ec);
  if (ec) return ec != std::errc::no_such_file_or_directory;
  return st.type() != fs::file_type::not_found;
}

// A blank as a user cannot tell it from none: the space and the no-break space.
std::size_t blankAt(const std::string& s, std::size_t i) {
  if (i < s.size() && s[i] == ' ') return 1;
  if (i + 1 < s.size() && s[i] == '\xC2' && s[i + 1] == '\xA0') return 2;
  return 0;
}

std::string trimBlanks(const std::string& s) {
  std::size_t begin = 0, end = s.size();
  while (std::size_t n = blankAt(s, begin)) begin += n;
  while (end > begin) {
    if (s[end - 1] == ' ') {
      --end;
    } else if (end - begin >= 2 && s[end - 2] == '\xC2' && s[end - 1] == '\xA0') {
      end -= 2;
    } else {
      break;
    }
  }
  return s.substr(begin, end - begin);
}

// Renames the built panel folder into the data folder; an existing panel is never
// replaced.
void moveIntoPlace(const std::string& built, const std::string& iniPath, const std::string& name,
                   const std::function<std::string(const std::string&)>& existsMessage) {
  const std::string target = panelFolderPath(iniPath, name);
  if (renameFolderNoReplace(built, target)) return;
  if (existsOrUnknown(target)) throw Error(existsMessage(name));
  throw writeError(target);
}

// Runs build in a new work folder of kind and removes the folder afterwards, whatever
// happens.
void inWorkFolder(const std::string& iniPath, const std::string& kind,
                  const std::function<void(const std::string&)>& build) {
  const std::string work = makeWorkFolder(iniPath, kind);
  try {
    build(work);
  } catch (...) {
    removeFolderTree(work);
    throw;
  }
  removeFolderTree(work);
}

}  // namespace

std::string makeWorkFolder(const std::string& iniPath, const std::string& kind) {
  const std::string stem = "~" + kind + "_" + std::to_string(ownProcessId()) + "_";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string folder = joinPath(iniPath, stem + randomHex());
    std::error_code ec;
    if (fs::create_directory(fsPath(folder), ec)) return folder;
    if (ec) break;
  }
  throw writeError(joinPath(iniPath, stem));
}

bool isWorkFolderName(const std::string& name, std::int64_t& owner) {
  for (const char* kind : kWorkKinds) {
    const std::string prefix = "~" + std::string(kind) + "_";
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    owner = 0;
    if (isHexDigits(rest)) return std::string(kind) == "Import";
    const std::size_t cut = rest.find('_');
    if (cut == std::string::npos || cut == 0 || cut > 10 || !isHexDigits(rest.substr(cut + 1)))
      return false;
    for (std::size_t i = 0; i < cut; ++i)
      if (rest[i] < '0' || rest[i] > '9') return false;
    owner = std::stoll(rest.substr(0, cut));
    return owner > 0;
  }
  return false;
}

void removeStaleWorkFolders(const std::string& iniPath) {
  for (const std::string& entry : listEntries(iniPath, "~*_*")) {
    std::int64_t owner = 0;
    if (!isWorkFolderName(entry, owner)) continue;
    if (owner != 0 && (owner == ownProcessId() || !processHasEnded(owner))) continue;
    const std::string path = joinPath(iniPath, entry);
    std::error_code ec;
    if (fs::symlink_status(fsPath(path), ec).type() != fs::file_type::directory || ec) continue;
    removeFolderTree(path);
  }
}

std::string newPanelNameProblem(
    const std::string& iniPath, const std::string& name,
    const std::function<std::string(const std::string&)>& existsMessage) {
  if (trimBlanks(name) != name)
    return "Invalid panel name: '" + name + "' - a panel name cannot begin or end with a blank";
  if (std::string problem = panelNameProblem(name); !problem.empty()) return problem;
  if (existsOrUnknown(panelFolderPath(iniPath, name))) return existsMessage(name);
  // Two panels whose names differ only by blanks look like one to the user, and the
  // files of one end up written for the other.
  for (const std::string& entry : listEntries(iniPath, "Panel_*")) {
    const std::string other = entry.substr(6);
    if (other != name && trimBlanks(other) == name)
      return "Panel '" + name + "' differs from the panel '" + other +
             "' only by blanks - Choose a different name";
  }
  return std::string();
}

void createPanel(const std::string& iniPath, const std::string& name,
                 const std::function<void(const std::string& stagingIniPath)>& writeFiles) {
  if (std::string problem = newPanelNameProblem(iniPath, name, panelExistsMessage);
      !problem.empty())
    throw Error(problem);
  inWorkFolder(iniPath, "New", [&](const std::string& work) {
    const std::string built = panelFolderPath(work, name);
    std::error_code ec;
    if (!fs::create_directory(fsPath(built), ec)) throw writeError(built);
    writeFiles(work);
    moveIntoPlace(built, iniPath, name, panelExistsMessage);
  });
}

const char* const kCopySourceMissingMessage = "Error creating Panel Folder";

void copyPanel(const std::string& iniPath, const std::string& source, const std::string& newName) {
  if (std::string problem = newPanelNameProblem(iniPath, newName, panelExistsMessage);
      !problem.empty())
    throw Error(problem);
  std::error_code ec;
  if (!fs::is_directory(fsPath(panelFolderPath(iniPath, source)), ec))
    throw Error(kCopySourceMissingMessage);
  inWorkFolder(iniPath, "Copy", [&](const std::string& work) {
    const std::string built = panelFolderPath(work, newName);
    if (!fs::create_directory(fsPath(built), ec)) throw writeError(built);
    copyPanelFiles(iniPath, source, work, newName);
    moveIntoPlace(built, iniPath, newName, panelExistsMessage);
  });
}

void deletePanel(const std::string& iniPath, const std::string& name) {
  const std::string folder = panelFolderPath(iniPath, name);
  if (!existsOrUnknown(folder)) return;
  std::string away;
  try {
    away = makeWorkFolder(iniPath, "Delete");
  } catch (const Error&) {
    removePanelFolder(iniPath, name);
    return;
  }
  // The panel goes into the work folder in one rename: from then on no list shows it.
  const std::string moved = joinPath(away, "Panel");
  if (renameFolderNoReplace(folder, moved)) {
    removeFolderTree(away);
    return;
  }
  removeFolderTree(away);
  removePanelFolder(iniPath, name);
}

std::vector<InstrumentRow> applicationRows(const InstrumentList& list) {
  std::vector<InstrumentRow> rows;
  for (const InstrumentRow& row : list.rows())
    if (row.isApplication()) rows.push_back(row);
  return rows;
}

std::string programsText(const std::vector<InstrumentRow>& rows) {
  constexpr std::size_t kShown = 20;
  std::string text;
  for (std::size_t i = 0; i < rows.size() && i < kShown; ++i) {
    text += rows[i].pathName();
    if (!rows[i].parameters().empty()) text += "  (parameters: " + rows[i].parameters() + ")";
    text += '\n';
  }
  if (rows.size() > kShown) text += "... and " + std::to_string(rows.size() - kShown) + " more\n";
  return text;
}

}  // namespace vantrel
