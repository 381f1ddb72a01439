// The Panel and Panels groups: Load, Edit Panel, New, Copy and Delete.
#include <filesystem>
#include <system_error>

#include "app/TfrmMain.h"
#include "platform/Paths.h"
#include "store/InstrumentFile.h"
#include "store/PanelFolder.h"
#include "store/PanelSetup.h"
#include "store/PanelWork.h"
#include "store/TfrmPanel.h"
#include "store/TfrmSelPanel.h"

namespace vantrel {

std::string TfrmMain::OpenExact(const std::string& name, bool checkFiles) {
  std::string found;
  const bool opened = OpenPanel(Setup.IniPath, Loaded.Instruments, ui, name, true, false, found);
  // A selection never carries over to another panel's rows.
  lvInstrumentsSelected = -1;
  if (!opened) {
    Loaded.Name.clear();
    return "";
  }
  ReadPanelFile(Setup.IniPath, found, Loaded.Name, Loaded.Panel);
  if (checkFiles) CheckInstrumentFiles(Setup.AppPath, Loaded.Instruments, ui);
  return found;
}

bool TfrmMain::LoadPanelAtStart(const std::string& name) { return !OpenExact(name, true).empty(); }

void TfrmMain::SaveInstrumentList(const std::string& panelName) {
  saveInstrumentFile(Setup.IniPath, panelName, Loaded.Instruments, Setup.settings.MulticastGroup,
                     Setup.settings.FlightSimPort);
}

void TfrmMain::aLoadPanelExecute() {
  TfrmSelPanel dialog;
  SaveInstrumentList(Loaded.Name);
  ListPanels(Setup.IniPath, "Panel_*", dialog.lvPanels);
  if (ui.showModal(dialog) != ModalResult::OK || dialog.lvPanels.ItemIndex < 0) {
    // Nothing chosen: the loaded panel stays, and so does its Start command.
    UpdateStartAction(Loaded.Name);
    return;
  }
  Loaded.Name = dialog.selectedPanel();
  std::string found;
  if (!Loaded.Name.empty()) found = OpenExact(Loaded.Name, true);
  DocumentName = found;
  UpdateStartAction(found);
}

void TfrmMain::aEditSettingsExecute() {
  const std::string name = Loaded.Name;
  TfrmPanel dialog(ui, ColorDialog);
  dialog.fillMonitorList(Setup.MonitorCount);
  LoadPanelSetup(dialog, Setup.IniPath, name);
  // A refused entry returns to the dialog, with nothing written and every entry still there.
  bool confirmed = false;
  while (ui.showModal(dialog) == ModalResult::OK) {
    const std::string problem = panelSetupProblem(dialog, Setup.IniPath, name);
    if (problem.empty()) {
      confirmed = true;
      break;
    }
    ui.messageBox(MsgType::Error, problem, MsgButtons::OK);
  }
  if (confirmed) {
    try {
      WritePanelFiles(dialog, Setup.IniPath, name, ui);
    } catch (...) {
      // Keys written before the failure are on disk; the panel state follows them.
      try {
        ReadPanelFile(Setup.IniPath, name, Loaded.Name, Loaded.Panel);
      } catch (...) {
      }
      throw;
    }
  }
  ReadPanelFile(Setup.IniPath, name, Loaded.Name, Loaded.Panel);
}

void TfrmMain::aNewPanelExecute() {
  TfrmPanel dialog(ui, ColorDialog);
  dialog.fillMonitorList(Setup.MonitorCount);
  SaveInstrumentList(Loaded.Name);
  dialog.edPanelName.Text = TfrmPanel::NewPanelMarker;
  dialog.edBGImage.Text.clear();
  dialog.sBGColor.Color = 0;
  ColorDialog.Color = 0;
  dialog.PictureInitialDir = Setup.IniPath;
  // A refused name returns to the dialog with everything the user chose still there.
  while (ui.showModal(dialog) == ModalResult::OK &&
         dialog.edPanelName.Text != TfrmPanel::NewPanelMarker) {
    const std::string name = dialog.edPanelName.Text;
    // Refused before anything changes: a name no folder can hold, or another panel's.
    std::string problem = newPanelNameProblem(Setup.IniPath, name, panelExistsMessage);
    if (problem.empty()) problem = panelSetupProblem(dialog, Setup.IniPath, name);
    if (!problem.empty()) {
      ui.messageBox(MsgType::Error, problem, MsgButtons::OK);
      dialog.NameEditable = true;
      continue;
    }
    // The panel appears whole or not at all; on failure the current panel stays.
    createPanel(Setup.IniPath, name, [&](const std::string& staging) {
      saveInstrumentFile(staging, name, InstrumentList{}, Setup.settings.MulticastGroup,
                         Setup.settings.FlightSimPort);
      WritePanelFiles(dialog, staging, name, ui);
    });
    Loaded.Name = name;
    Loaded.Instruments.clear();
    lvInstrumentsSelected = -1;
    ReadPanelFile(Setup.IniPath, name, Loaded.Name, Loaded.Panel);
    DocumentName = Loaded.Name;
    break;
  }
  UpdateStartAction(Loaded.Name);
}

void TfrmMain::aCopyPanelExecute() {
  if (Loaded.Instruments.empty()) return;
  std::string newName;
  if (!ui.inputBox("Enter new Panel Name", "Panel Name", newName) || newName.empty()) return;
  if (const std::string problem = newPanelNameProblem(Setup.IniPath, newName, panelExistsMessage);
      !problem.empty()) {
    ui.messageBox(MsgType::Error, problem, MsgButtons::OK);
    return;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(fsPath(panelFolderPath(Setup.IniPath, Loaded.Name)), ec)) {
    ui.messageBox(MsgType::Error, kCopySourceMissingMessage, MsgButtons::OK);
    return;
  }
  // The copy is made from the files, so they must hold the rows as the user sees them.
  SaveInstrumentList(Loaded.Name);
  copyPanel(Setup.IniPath, Loaded.Name, newName);

  Loaded.Name = newName;
  const std::string found = OpenExact(newName, false);
  DocumentName = found;
  UpdateStartAction(found);
}

void TfrmMain::aDeletePanelExecute() {
  if (ui.messageBox(MsgType::Confirmation, "Confirm to delete panel", MsgButtons::YesNo) ==
      ModalResult::Yes) {
    DeletePanelFolder(Loaded.Name);
    Loaded.Name.clear();
    DocumentName.clear();
  }
  UpdateStartAction(Loaded.Name);
}

void TfrmMain::DeletePanelFolder(const std::string& panelName) {
  Loaded.Instruments.clear();
  lvInstrumentsSelected = -1;
  deletePanel(Setup.IniPath, panelName);
  ResetPanelState(Loaded.Name, Loaded.Panel);
  DocumentName.clear();
  UpdateStartAction("");
}

}  // namespace vantrel
