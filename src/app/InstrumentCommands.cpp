// The Instruments group (Add Instrument, Add 3rd Party App, Edit Settings, Remove, Reset
// Position), the instrument list's double click, and Send To of the Panel group.
#include "app/TfrmMain.h"
#include "instruments/InstrumentRows.h"
#include "instruments/MonitorFollow.h"
#include "instruments/SendTo.h"
#include "instruments/TfrmAdd3rdParty.h"
#include "instruments/TfrmSelMonitor.h"
#include "store/IniFile.h"
#include "store/PanelFolder.h"

namespace vantrel {

namespace {

// Keeps the selection on the same row when a row is added in front of it.
void rowAddedAt(TfrmMain& m, std::size_t index) {
  if (m.lvInstrumentsSelected >= static_cast<int>(index)) ++m.lvInstrumentsSelected;
}

}  // namespace

InstrumentRow* TfrmMain::SelectedRow() {
  auto& rows = Loaded.Instruments.rows();
  const int i = lvInstrumentsSelected;
  return i >= 0 && i < static_cast<int>(rows.size()) ? &rows[i] : nullptr;
}

void TfrmMain::CheckInstrument(int index, bool checked) {
  auto& rows = Loaded.Instruments.rows();
  if (index >= 0 && index < static_cast<int>(rows.size())) rows[index].Checked = checked;
}

void TfrmMain::aAddInstrumentExecute() {
  TfrmAddInstrument& d = frmAddInstrument;
  d.setFixedWidth(TfrmAddInstrument::AddWidth);
  d.lName.Caption.clear();
  d.edPathName.Text.clear();
  d.edPort.Text.clear();
  d.Caption = TfrmAddInstrument::AddCaption;
  if (ui.showModal(d) != ModalResult::OK) return;

  for (const std::size_t index : d.AddCheckedInstruments(
           Loaded.Instruments, Setup.settings.MulticastGroup, Setup.settings.FlightSimPort))
    rowAddedAt(*this, index);
}

void TfrmMain::a3rdPartyExecute() {
  TfrmAdd3rdParty d(ui);
  if (ui.showModal(d) != ModalResult::OK) return;
  rowAddedAt(*this, Loaded.Instruments.add(applicationRow(d.edAppName.Text, d.edParameters.Text)));
}

void TfrmMain::aEditInstrumentExecute() {
  InstrumentRow* row = SelectedRow();
  if (!row) return;
  const std::size_t index = static_cast<std::size_t>(lvInstrumentsSelected);

  if (row->isApplication()) {
    TfrmAdd3rdParty d(ui);
    d.edAppName.Text = row->pathName();
    d.edParameters.Text = row->parameters();
    if (ui.showModal(d) != ModalResult::OK) return;
    lvInstrumentsSelected = static_cast<int>(replaceRow(
        Loaded.Instruments, index, applicationRow(d.edAppName.Text, d.edParameters.Text)));
    return;
  }

  TfrmAddInstrument& d = frmAddInstrument;
  d.setFixedWidth(TfrmAddInstrument::EditWidth);
  d.lName.Caption = row->caption();
  d.edPathName.Text = row->pathName();
  d.edPort.Text = row->port();
  const std::string instNo = row->instNo();
  const std::string caption = row->caption();
  d.Caption = "Edit Instrument";
  if (ui.showModal(d) != ModalResult::OK) return;
  // A description that gives no name must not leave the row without one.
  const std::string name = d.lName.Caption.empty() ? caption : d.lName.Caption;
  lvInstrumentsSelected = static_cast<int>(replaceRow(
      Loaded.Instruments, index,
      instrumentRow(name, d.edPort.Text, d.edPathName.Text, Setup.settings.MulticastGroup,
                    Setup.settings.FlightSimPort, instNo)));
}

void TfrmMain::lvInstrumentsDblClick() {
  // Works while a panel runs; a locked window's list takes no clicks.
  if (!lvInstrumentsEnabled) return;
  aEditInstrumentExecute();
}

void TfrmMain::aDeleteInstrumentExecute() {
  if (!SelectedRow()) return;
  removeInstrumentRow(Setup.IniPath, Loaded.Name, Loaded.Instruments,
                      static_cast<std::size_t>(lvInstrumentsSelected));
  lvInstrumentsSelected = -1;
}

void TfrmMain::aResetPosExecute() {
  const InstrumentRow* row = SelectedRow();
  if (!row) return;
  if (row->isApplication()) {
    ui.messageBox(MsgType::Warning, "Reset position not available for 3rd party applications",
                  MsgButtons::OK);
    return;
  }
  if (ui.messageBox(MsgType::Confirmation, "Confirm to reset position of " + row->caption(),
                    MsgButtons::YesNo) != ModalResult::Yes)
    return;
  resetPlacement(placementFilePath(Setup.IniPath, Loaded.Name, *row));
}

void TfrmMain::aSendToMonitorExecute() {
  if (Loaded.Name.empty()) return;
  if (!panelOnOneMonitor(Setup.IniPath, Loaded.Name)) {
    ui.messageBox(MsgType::Error, kSpreadsMessage, MsgButtons::OK);
    return;
  }
  TfrmSelMonitor d;
  d.fillMonitorList(Setup.MonitorCount);
  if (ui.showModal(d) != ModalResult::OK) return;

  BusyPointer busy(ui);
  const int k = d.cbMonitor.ItemIndex;
  const std::vector<MonitorInfo> monitors = ui.monitors();
  // A monitor that has gone since the count was taken gets nothing written.
  if (k < 0 || k >= static_cast<int>(monitors.size())) return;
  // The next Start passes the monitor the files now name, even after a failed write.
  struct Refresh {
    TfrmMain& m;
    ~Refresh() {
      m.Loaded.Panel.PanelMonitor = IniFile(panelFilePath(m.Setup.IniPath, m.Loaded.Name))
                                        .readString("Config", "PanelMonitor", "0");
    }
  } refresh{*this};
  sendPanelTo(Setup.IniPath, Loaded.Name, k, monitors[static_cast<std::size_t>(k)]);
  // The files now count monitors as the system does today.
  storeMonitorTable(Setup.IniPath, Loaded.Name, monitors);
}

}  // namespace vantrel
