#pragma once
// New, Copy, Delete and Import of whole panels, shared by the main window and
// vantrel-panel. A panel being made is built in a work folder of the data folder and
// renamed into place whole; a panel being deleted is renamed away first. So a program
// killed at any moment leaves either the whole panel or none, never a half one that Load
// lists, and the work folder it leaves is removed at the next start.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/Panel.h"

namespace vantrel {

// Work folders: "~" + kind + "_" + process number + "_" + 16 hex digits, directly in the
// data folder. None matches "Panel_*", so no list or lookup ever sees one.
std::string makeWorkFolder(const std::string& iniPath, const std::string& kind);
// True for a name of a work folder; owner is the process that made it, 0 when the name
// does not say (the import folders of earlier versions, "~Import_" + 16 hex digits).
bool isWorkFolderName(const std::string& name, std::int64_t& owner);
// Removes the work folders that a killed run left in the data folder: only plain folders
// of that naming (a link is never followed), and none whose process still runs.
void removeStaleWorkFolders(const std::string& iniPath);

// Why New, Copy or Import refuses name as a new panel, or empty: a blank at either end,
// a name that differs from an existing panel's only by such blanks, a name no panel can
// have (panelNameProblem), or an existing panel (existsMessage(name)).
std::string newPanelNameProblem(
    const std::string& iniPath, const std::string& name,
    const std::function<std::string(const std::string&)>& existsMessage);

// New Panel: writeFiles writes the new panel's files as for a data folder stagingIniPath
// (panelFolderPath(stagingIniPath, name) exists when it is called); the folder then becomes
// the panel. Throws the refusal of newPanelNameProblem, or the error of writeFiles, with
// nothing left behind.
void createPanel(const std::string& iniPath, const std::string& name,
                 const std::function<void(const std::string& stagingIniPath)>& writeFiles);

// "Error creating Panel Folder"
extern const char* const kCopySourceMissingMessage;
// Copy Panel: the files of source's folder under newName (copyPanelFiles). Throws the
// refusal of newPanelNameProblem, or kCopySourceMissingMessage when source has no folder;
// nothing is left behind and source is only read.
void copyPanel(const std::string& iniPath, const std::string& source, const std::string& newName);

// Delete Panel: renames the panel folder away, then removes it with everything in it
// (links removed, never followed). Where the folder cannot be renamed (a file of it held
// open elsewhere) its files are removed in place, as removePanelFolder does.
void deletePanel(const std::string& iniPath, const std::string& name);

// The application rows of list: the programs a panel starts besides catalog instruments.
std::vector<InstrumentRow> applicationRows(const InstrumentList& list);
// The programs of rows with their parameters, one a line, at most 20 lines and a line
// saying how many more.
std::string programsText(const std::vector<InstrumentRow>& rows);

}  // namespace vantrel
