#include "remote/TfrmRemote.h"

#include <random>

#include "platform/Error.h"

namespace vantrel {

const char* const kRemotePortMessage = "The port must be a whole number from 1 to 65535.";
const char* const kRemotePinMessage = "The PIN must be six digits.";

std::string newPin() {
  std::random_device device;
  std::uniform_int_distribution<int> digit(0, 9);
  std::string pin;
  for (int i = 0; i < 6; ++i) pin += static_cast<char>('0' + digit(device));
  return pin;
}

bool isPin(const std::string& text) {
  if (text.size() != 6) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

int portNumber(const std::string& text) {
  if (text.empty() || text.size() > 5) return -1;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535 ? value : -1;
}

TfrmRemote::TfrmRemote() {
  Name = "frmRemote";
  Caption = "Remote Page";
  ClientWidth = 420;
  ClientHeight = 260;
  cbEnabled.Name = "cbEnabled";
  cbEnabled.Caption = "Serve the cockpit page to phones and tablets";
  lPort.Name = "lPort";
  lPort.Caption = "Port";
  edPort.Name = "edPort";
  lAddress.Name = "lAddress";
  lAddress.Caption = "Address";
  cbAddress.Name = "cbAddress";
  lPin.Name = "lPin";
  lPin.Caption = "PIN";
  edPin.Name = "edPin";
  btnNewPin.Name = "btnNewPin";
  btnNewPin.Caption = "New PIN";
  lPage.Name = "lPage";
  imgPageCode.Name = "imgPageCode";
  imgPageCode.Visible = false;
  lStatus.Name = "lStatus";
  btnOK.Name = "btnOK";
  btnOK.Caption = "OK";
  btnCancel.Name = "btnCancel";
  btnCancel.Caption = "Cancel";
}

void TfrmRemote::Fill(const RemoteSettings& settings,
                      const std::vector<std::string>& localAddresses, const std::string& page,
                      const std::string& problem) {
  edPort.Text = settings.Port;
  edPin.Text = settings.Pin;
  cbAddress.Items = {"Auto"};
  for (const auto& a : localAddresses)
    if (a != "127.0.0.1") cbAddress.Items.push_back(a);
  cbAddress.Items.push_back("127.0.0.1");
  cbAddress.ItemIndex = 0;
  bool listed = false;
  for (std::size_t i = 0; i < cbAddress.Items.size(); ++i)
    if (cbAddress.Items[i] == settings.Address) {
      cbAddress.ItemIndex = static_cast<int>(i);
      listed = true;
    }
  // A stored address that is no longer this computer's stays choosable as it is.
  if (!listed && !settings.Address.empty()) {
    cbAddress.Items.push_back(settings.Address);
    cbAddress.ItemIndex = static_cast<int>(cbAddress.Items.size()) - 1;
  }
  lPage.Caption = page.empty() ? "The page is off." : "Open " + page + " on the phone or tablet.";
  imgPageCode.Caption = page;
  imgPageCode.Visible = !page.empty();
  lStatus.Caption = problem.empty() ? "" : "The page cannot be served: " + problem;
  setEnabled(settings.Enabled);
}

void TfrmRemote::setEnabled(bool checked) {
  cbEnabled.Checked = checked;
  cbEnabledClick();
}

void TfrmRemote::cbEnabledClick() {
  const bool on = cbEnabled.Checked;
  for (TControl* c : std::initializer_list<TControl*>{&lPort, &edPort, &lAddress, &cbAddress, &lPin,
                                                      &edPin, &btnNewPin})
    c->Enabled = on;
  if (on && edPin.Text.empty()) edPin.Text = newPin();
}

void TfrmRemote::btnNewPinClick() { edPin.Text = newPin(); }

std::string TfrmRemote::Problem() const {
  if (portNumber(edPort.Text) < 0) return kRemotePortMessage;
  if ((cbEnabled.Checked || !edPin.Text.empty()) && !isPin(edPin.Text)) return kRemotePinMessage;
  return {};
}

void TfrmRemote::Apply(RemoteSettings& settings) const {
  if (const std::string problem = Problem(); !problem.empty()) throw Error(problem);
  settings.Enabled = cbEnabled.Checked;
  settings.Port = edPort.Text;
  settings.Address = cbAddress.selectedText().empty() ? "Auto" : cbAddress.selectedText();
  settings.Pin = edPin.Text;
}

}  // namespace vantrel
