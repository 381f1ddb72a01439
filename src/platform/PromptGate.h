#pragma once
// The main window's way to the Ui: every prompt passes through here. Once the program is
// ending with nobody there to answer (a Kill from the simulator side), no prompt is shown
// any more: a message goes to standard error, a question takes its safe answer and a
// dialog counts as cancelled, so nothing waits for a click.
#include "platform/ConsoleUi.h"
#include "platform/Ui.h"

namespace vantrel {

class PromptGate : public Ui {
 public:
  explicit PromptGate(Ui& inner) : inner_(inner) {}

  void setUnattended(bool on) { unattended_ = on; }
  bool unattended() const { return unattended_; }

  ModalResult messageBox(MsgType type, const std::string& text, MsgButtons buttons,
                         ModalResult defaultButton = ModalResult::None) override {
    return prompts().messageBox(type, text, buttons, defaultButton);
  }
  bool inputBox(const std::string& caption, const std::string& prompt,
                std::string& value) override {
    return prompts().inputBox(caption, prompt, value);
  }
  bool openFileDialog(const FileDialogOptions& options, std::string& path) override {
    return prompts().openFileDialog(options, path);
  }
  bool saveFileDialog(const FileDialogOptions& options, std::string& path) override {
    return prompts().saveFileDialog(options, path);
  }
  bool chooseColor(ColorChooser& chooser) override { return prompts().chooseColor(chooser); }
  ModalResult showModal(TForm& form) override { return prompts().showModal(form); }

  void setBusyCursor(bool busy) override { inner_.setBusyCursor(busy); }
  std::vector<MonitorInfo> monitors() override { return inner_.monitors(); }
  MonitorInfo desktop() override { return inner_.desktop(); }
  void minimizeMainWindow() override { inner_.minimizeMainWindow(); }
  void restoreMainWindow() override { inner_.restoreMainWindow(); }
  void runOnUiThread(std::function<void()> work) override { inner_.runOnUiThread(std::move(work)); }

 private:
  Ui& prompts() { return unattended_ ? static_cast<Ui&>(console_) : inner_; }

  Ui& inner_;
  ConsoleUi console_;
  bool unattended_ = false;
};

}  // namespace vantrel
