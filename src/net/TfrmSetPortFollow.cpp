// Network Config's controls for following a simulator and for the start at login.
#include "net/TfrmSetPort.h"

namespace vantrel {

namespace {

void name(TControl& c, const char* n, const char* caption = "") {
  c.Name = n;
  c.Caption = caption;
}

}  // namespace

void TfrmSetPort::initFollow() {
  name(gbSimulator, "gbSimulator", "Follow a simulator");
  name(lSimulator, "lSimulator", "Simulator");
  name(cbSimulator, "cbSimulator");
  cbSimulator.Items.assign(std::begin(kSimulatorCaptions), std::end(kSimulatorCaptions));
  cbSimulator.ItemIndex = 0;
  name(lSimHost, "lSimHost", "Host");
  name(edSimHost, "edSimHost");
  name(lSimPort, "lSimPort", "Port");
  name(edSimPort, "edSimPort");
  name(lSimRules, "lSimRules", "Rules file");
  name(edSimRules, "edSimRules");
  name(btnSimRules, "btnSimRules", "...");
  name(cbStartAtLogin, "cbStartAtLogin", "Start Vantrel when I log in");
  name(cbStartLastPanel, "cbStartLastPanel", "and start the last panel");
  cbSimulatorChange();
  cbStartAtLoginClick();
}

void TfrmSetPort::FillFollow(const SimulatorChoice& choice,
                             const std::optional<AutostartEntry>& login) {
  cbSimulator.ItemIndex = 0;
  for (int i = 1; i < 3; ++i)
    if (choice.Simulator == kSimulatorWords[i]) cbSimulator.ItemIndex = i;
  edSimHost.Text = choice.Host;
  edSimPort.Text = choice.Port;
  edSimRules.Text = choice.RulesFile;
  cbSimulatorChange();
  cbStartAtLogin.Checked = login.has_value();
  cbStartLastPanel.Checked = login && login->StartPanel;
  cbStartAtLoginClick();
}

SimulatorChoice TfrmSetPort::TakeSimulator() const {
  SimulatorChoice c;
  const int i = cbSimulator.ItemIndex;
  c.Simulator = i >= 0 && i < 3 ? kSimulatorWords[i] : kSimulatorWords[0];
  c.Host = edSimHost.Text;
  c.Port = edSimPort.Text;
  c.RulesFile = edSimRules.Text;
  return c;
}

void TfrmSetPort::cbSimulatorChange() {
  const bool chosen = cbSimulator.ItemIndex > 0;
  for (TControl* c : {static_cast<TControl*>(&edSimHost), static_cast<TControl*>(&edSimPort),
                      static_cast<TControl*>(&edSimRules), static_cast<TControl*>(&btnSimRules)})
    c->Enabled = chosen;
}

void TfrmSetPort::cbStartAtLoginClick() { cbStartLastPanel.Enabled = cbStartAtLogin.Checked; }

}  // namespace vantrel
