#include "store/PanelExchange.h"

#include <filesystem>
#include <system_error>

#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "store/Archive.h"
#include "store/IniFile.h"
#include "store/InstrumentFile.h"
#include "store/PanelFolder.h"
#include "store/PanelWork.h"

namespace vantrel {

namespace {

namespace fs = std::filesystem;

fs::path hostFs(const std::string& host) {
  return fs::path(std::u8string(host.begin(), host.end()));
}

std::string text(const fs::path& p) {
  const std::u8string u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

// The first instrument list file in folder, by the enumeration's order; empty when none.
std::string firstListFile(const fs::path& folder) {
  for (const std::string& entry : listEntries(text(folder), "*.cfg")) {
    std::error_code ec;
    if (fs::is_regular_file(folder / hostFs(entry), ec)) return entry;
  }
  return "";
}

// A rename inside the new folder that never replaces a file already there; a rename that
// cannot be made is passed over.
void renameIfFree(const fs::path& folder, const std::string& from, const std::string& to) {
  std::error_code ec;
  const fs::path target = folder / hostFs(to);
  if (fs::exists(target, ec) || ec) return;
  fs::rename(folder / hostFs(from), target, ec);
}

void unpackAsPanel(const std::string& archivePath, const fs::path& folder,
                   const std::string& name) {
  unpackArchive(archivePath, text(folder), true, true);
  const std::string listFile = firstListFile(folder);
  if (listFile.empty()) throw Error(noPanelInArchiveMessage(archivePath));
  const std::string oldName = listFile.substr(0, listFile.size() - 4);
  if (oldName != name) {
    renameIfFree(folder, oldName + ".cfg", name + ".cfg");
    renameIfFree(folder, oldName + ".ini", name + ".ini");
  }
  // The panel is named by its folder: a "PanelName" from the archive that says otherwise
  // is put right, so the file never names another place.
  IniFile panelFile(text(folder / hostFs(name + ".ini")), FlagStyle::OneZero);
  if (oldName != name || panelFile.readString("Config", "PanelName", name) != name)
    panelFile.writeString("Config", "PanelName", name);
}

}  // namespace

const char* const kNothingToExportMessage = "No Panel or Instruments to export!";

bool prepareExport(const std::string& iniPath, const std::string& panelName,
                   const InstrumentList& list, const std::string& multicastGroup,
                   const std::string& flightSimPort) {
  if (panelName.empty() || list.empty()) throw Error(kNothingToExportMessage);
  std::error_code ec;
  if (!fs::is_directory(fsPath(panelFolderPath(iniPath, panelName)), ec)) return false;
  saveInstrumentFile(iniPath, panelName, list, multicastGroup, flightSimPort);
  return true;
}

void writePanelArchive(const std::string& iniPath, const std::string& panelName,
                       const std::string& archivePath) {
  packFolder(toHostPath(panelFolderPath(iniPath, panelName)), false, archivePath);
}

std::string importedPanelName(const std::string& archivePath) {
  const std::string file = text(hostFs(archivePath).filename());
  const std::size_t dot = file.rfind('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

std::string importExistsMessage(const std::string& name) {
  return "Panel " + name + " already exists!";
}

std::string noPanelInArchiveMessage(const std::string& archivePath) {
  return "No Panel in " + archivePath + " - it holds no instrument list file";
}

std::string importPanel(const std::string& iniPath, const std::string& archivePath,
                        const ProgramCheck& allowPrograms) {
  const std::string name = importedPanelName(archivePath);
  // The file name becomes a folder name: one that cannot be a panel's is refused here.
  if (name.empty()) throw Error(invalidPanelNameMessage(name));
  if (std::string problem = newPanelNameProblem(iniPath, name, importExistsMessage);
      !problem.empty())
    throw Error(problem);

  // Unpacked aside and moved into place whole, so a failure leaves no half panel behind.
  const fs::path folder = fsPath(makeWorkFolder(iniPath, "Import"));
  try {
    unpackAsPanel(archivePath, folder, name);
    // A panel that starts programs of its own is kept only when the user says so.
    InstrumentList list;
    // What a damaged list holds before its fault is still looked at.
    readInstrumentFile(text(folder / hostFs(name + ".cfg")), list);
    const std::vector<InstrumentRow> programs = applicationRows(list);
    if (!programs.empty() && !allowPrograms(name, programs)) {
      removeFolderTree(text(folder));
      return std::string();
    }
    const std::string target = panelFolderPath(iniPath, name);
    if (!renameFolderNoReplace(text(folder), target)) {
      std::error_code ec;
      if (fs::exists(fsPath(target), ec) || ec) throw Error(importExistsMessage(name));
      throw writeError(target);
    }
  } catch (...) {
    removeFolderTree(text(folder));
    throw;
  }
  return name;
}

std::string programsQuestion(const std::string& name, const std::vector<InstrumentRow>& programs) {
  return "The panel " + name + " starts these programs with it:\n\n" + programsText(programs) +
         "\nKeep the panel and let it start these programs?";
}

std::string programsRefusal(const std::string& name, const std::vector<InstrumentRow>& programs) {
  return "Panel " + name + " starts these programs with it:\n" + programsText(programs) +
         "Not imported: give --allow-programs to import a panel that starts programs";
}

}  // namespace vantrel
