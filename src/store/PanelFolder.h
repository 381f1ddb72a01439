#pragma once
// Panel folders in the data folder and the panel file inside each.
#include <string>

#include "platform/Ui.h"
#include "store/Panel.h"

namespace vantrel {

// iniPath + delimiter + "Panel_" + name. A name that is not empty and not a valid panel
// name (isValidPanelName) throws "Invalid panel name: ...": no path leaves the data folder.
std::string panelFolderPath(const std::string& iniPath, const std::string& name);
// The panel file: the panel folder + delimiter + name + ".ini".
std::string panelFilePath(const std::string& iniPath, const std::string& name);

// Finds the panel folder of name and refills list from its instrument list file.
// Exact: the folder "Panel_" + name must exist as a directory (not a link to one); the
// found name is name.
// Partial: the first plain directory matching "Panel_*" whose folder name contains name
// (case-sensitive); the found name is that folder name without its "Panel_" prefix.
// An exact name that is no valid panel name is not looked for: reported with
// invalidPanelNameMessage when reportMissing is set. Partial lookup passes over folders
// whose names are no valid panel names.
// Not found: reports "Panel <name> configuration is missing! - Create Panel again" when
// reportMissing is set and returns false with list untouched.
// Found but the instrument list file is missing or damaged: the error is always reported,
// list is left empty and false is returned, so the caller treats it as a missing panel.
bool OpenPanel(const std::string& iniPath, InstrumentList& list, Ui& ui, const std::string& name,
               bool reportMissing, bool partial, std::string& foundName);

// Reads the panel file of name into currentPanel and state. Nothing happens for an empty
// name; a missing file gives the defaults. The current panel is name, the folder's name,
// whatever "PanelName" holds; a "PanelMonitor" that is no whole number reads as "0". A
// "No_of_Screens" that is not a whole number throws a conversion error after currentPanel and
// state.PanelMonitor were taken.
void ReadPanelFile(const std::string& iniPath, const std::string& name, std::string& currentPanel,
                   PanelState& state);

// Copies the files of the panel folder of source into the existing panel folder of
// target; a file named after the source panel (its name and four more characters) takes
// target's name, and the copy's panel file names target as "PanelName". Subfolders, links
// and unreadable files are skipped.
void copyPanelFiles(const std::string& iniPath, const std::string& source,
                    const std::string& target);
// The same into the panel folder of target in the data folder targetIniPath.
void copyPanelFiles(const std::string& iniPath, const std::string& source,
                    const std::string& targetIniPath, const std::string& target);

// Removes the files and links of the panel folder of name, then the folder when it is
// empty. A subfolder stays and is never entered; a panel folder that is itself a link is
// removed as a link, and what it points to stays.
void removePanelFolder(const std::string& iniPath, const std::string& name);

// Clears the panel state as Delete Panel leaves it; the monitor table is kept.
void ResetPanelState(std::string& currentPanel, PanelState& state);

// A panel name a folder name can hold: a plain file name (isPlainFileName), no * ? " < > |,
// no trailing blank or dot.
bool isValidPanelName(const std::string& name);
std::string invalidPanelNameMessage(const std::string& name);
// Why New or Copy refuses a name, or empty when the name may become a panel: an empty
// name, a name a folder cannot hold, a name longer than Load Panel lists (99 characters)
// or too long for the file system to hold its folder and files.
std::string panelNameProblem(const std::string& name);
// "Panel <name> already exists! - Choose a different name"
std::string panelExistsMessage(const std::string& name);

}  // namespace vantrel
