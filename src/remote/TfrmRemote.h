#pragma once
// The Remote Page dialog: turns the page served to a phone or tablet on and off, chooses
// its port and address, and shows the PIN that pairs a device.
#include <string>
#include <vector>

#include "platform/Forms.h"

namespace vantrel {

// The settings file's section "Remote".
struct RemoteSettings {
  bool Enabled = false;
  std::string Port = "48080";
  std::string Address = "Auto";  // "Auto", a local IPv4 address, or "127.0.0.1"
  std::string Pin;               // six digits; made when the page is first turned on
};

// Six random digits.
std::string newPin();
bool isPin(const std::string& text);
// A port as typed: a whole number from 1 to 65535, or -1.
int portNumber(const std::string& text);

class TfrmRemote : public TForm {
 public:
  TfrmRemote();

  TCheckBox cbEnabled;
  TLabel lPort;
  TEdit edPort;
  TLabel lAddress;
  TComboBox cbAddress;  // "Auto", the local addresses, "127.0.0.1"
  TLabel lPin;
  TEdit edPin;
  TButton btnNewPin;
  TLabel lPage;  // where the page is served, or why not
  // The page's address to show as a QR code for a phone's camera (Caption); shown only
  // while the page is served, and where the program can draw one.
  TLabel imgPageCode;
  TLabel lStatus;  // a problem, shown in red; empty when none
  TButton btnOK;
  TButton btnCancel;

  // Fills the controls. page: the page's address while it is served; problem: why it is
  // not, when it was meant to be.
  void Fill(const RemoteSettings& settings, const std::vector<std::string>& localAddresses,
            const std::string& page, const std::string& problem);
  void setEnabled(bool checked);
  // Turning the page on without a PIN makes one.
  void cbEnabledClick();
  void btnNewPinClick();
  // OK: checks every field first and changes nothing when one is wrong ("The port must be a
  // whole number from 1 to 65535.", "The PIN must be six digits.").
  void Apply(RemoteSettings& settings) const;
  // What Apply would refuse, or empty. The view keeps the dialog open and shows it.
  std::string Problem() const;
};

extern const char* const kRemotePortMessage;
extern const char* const kRemotePinMessage;

}  // namespace vantrel
