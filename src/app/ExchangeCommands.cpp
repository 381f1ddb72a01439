// The ribbon group "Exchange": Export Panel and Import Panel.
#include "app/TfrmMain.h"
#include "store/InstrumentFile.h"
#include "store/PanelExchange.h"
#include "store/PanelFolder.h"

namespace vantrel {

void TfrmMain::aExportExecute() {
  if (!prepareExport(Setup.IniPath, Loaded.Name, Loaded.Instruments, Setup.settings.MulticastGroup,
                     Setup.settings.FlightSimPort))
    return;
  SaveDialog.fileName = Loaded.Name + ".vnx";
  std::string path;
  if (!ui.saveFileDialog(SaveDialog, path)) return;
  BusyPointer busy(ui);
  writePanelArchive(Setup.IniPath, Loaded.Name, path);
}

void TfrmMain::aImportExecute() {
  std::string path;
  if (!ui.openFileDialog(OpenDialog, path)) return;
  BusyPointer busy(ui);
  // A failed import raises before anything changes: the current panel stays.
  const std::string name =
      importPanel(Setup.IniPath, path, [&](const std::string& panel, const auto& programs) {
        return ui.messageBox(MsgType::Confirmation, programsQuestion(panel, programs),
                             MsgButtons::YesNo) == ModalResult::Yes;
      });
  // Declined: nothing was kept and the current panel stays.
  if (name.empty()) return;
  Loaded.Name = name;
  std::string found;
  // A selection never carries over to another panel's rows.
  lvInstrumentsSelected = -1;
  if (OpenPanel(Setup.IniPath, Loaded.Instruments, ui, name, true, false, found))
    ReadPanelFile(Setup.IniPath, found, Loaded.Name, Loaded.Panel);
  else
    Loaded.Name.clear();
  DocumentName = found;
  UpdateStartAction(found);
}

}  // namespace vantrel
