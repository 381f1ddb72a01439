#pragma once
// The panel file and the background file ("Scrimlay.ini") as the Panel Setup dialog
// edits them, and the panel's copy of its background picture.
#include <string>

#include "platform/Ui.h"
#include "store/TfrmPanel.h"

namespace vantrel {

// The background file of the panel name: panel folder + delimiter + "Scrimlay.ini".
std::string backgroundFilePath(const std::string& iniPath, const std::string& name);

// Fills the dialog from the panel file and the background file of the panel name.
// A "FrameColor" that is neither a colour name nor a number throws a conversion error.
void LoadPanelSetup(TfrmPanel& form, const std::string& iniPath, const std::string& name);

// Why the dialog's entries cannot be saved, or empty: a Top or Left that is no whole
// number ("'%s' is not a valid integer value"), or an image text that names no picture
// (pictureNotFoundMessage): not empty, not the panel's stored copy, and no existing file
// by its full path.
std::string panelSetupProblem(const TfrmPanel& form, const std::string& iniPath,
                              const std::string& name);
// "Picture <text> not found - the panel's background picture is unchanged"
std::string pictureNotFoundMessage(const std::string& text);

// Writes the panel file's and the background file's keys from the dialog, copying a newly
// chosen picture into the panel folder as "ScrimlayImage" + its extension. "PanelName" is
// name, the folder's name. The screen keys come from ui.monitors() at this moment. Checks
// panelSetupProblem first and throws it before anything is written. Throws "Unable to
// write to %s" when the panel folder cannot be written. A link in the panel folder under
// the name of a file written here is taken away first, never written through.
void WritePanelFiles(TfrmPanel& form, const std::string& iniPath, const std::string& name, Ui& ui);

}  // namespace vantrel
