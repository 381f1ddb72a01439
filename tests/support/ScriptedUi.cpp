/*
 * Plays a queue of expected prompts against the code under test. Each expect call appends a Step
 * to script_. Each prompt override first records what it was asked into the public vectors, then
 * takes the front step through next, which fails the test when the queue is empty or the kinds
 * differ. Steps left over are reported by verifyDone, which the destructor calls. Work from other
 * threads is queued under pendingMutex_ and run on the test's thread by runPending or runNext.
 */
#include "support/ScriptedUi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace vantrel::test {

namespace {
// Indexed by the underlying value of Kind, so the six names must stay in the enum's order.
const char* kindName(int k) {
  static const char* names[] = {"message box", "input box",      "open dialog",
                                "save dialog", "colour chooser", "modal form"};
  return names[k];
}
}  // namespace

ScriptedUi::~ScriptedUi() { verifyDone(); }

void ScriptedUi::expectMessage(const std::string& text, ModalResult answer) {
  script_.push_back({Kind::Message, text, answer, {}, {}, {}});
}
void ScriptedUi::expectMessage(const std::string& text, ModalResult answer,
                               std::function<void()> whileShown) {
  // The form passed to the callback is ignored, and messageBox discards the None this returns; the
  // box's answer still comes from the step.
  script_.push_back(
      {Kind::Message, text, answer, {}, {}, [whileShown = std::move(whileShown)](TForm&) {
         whileShown();
         return ModalResult::None;
       }});
}
void ScriptedUi::expectInput(std::optional<std::string> answer) {
  script_.push_back({Kind::Input, "", ModalResult::OK, std::move(answer), {}, {}});
}
void ScriptedUi::expectOpenFile(std::optional<std::string> path) {
  script_.push_back({Kind::Open, "", ModalResult::OK, std::move(path), {}, {}});
}
void ScriptedUi::expectSaveFile(std::optional<std::string> path) {
  script_.push_back({Kind::Save, "", ModalResult::OK, std::move(path), {}, {}});
}
void ScriptedUi::expectColor(std::optional<std::uint32_t> color) {
  script_.push_back({Kind::Color, "", ModalResult::OK, {}, color, {}});
}
void ScriptedUi::expectModal(std::function<ModalResult(TForm&)> work) {
  script_.push_back({Kind::Modal, "", ModalResult::OK, {}, {}, std::move(work)});
}

void ScriptedUi::verifyDone() {
  // Cleared after reporting, so an explicit call followed by the destructor's reports each step
  // only once.
  for (const auto& s : script_)
    ADD_FAILURE() << "expected " << kindName(static_cast<int>(s.kind)) << " was not shown"
                  << (s.text.empty() ? "" : ": " + s.text);
  script_.clear();
}

std::optional<ScriptedUi::Step> ScriptedUi::next(Kind kind, const std::string& what) {
  if (script_.empty()) {
    ADD_FAILURE() << "unexpected " << kindName(static_cast<int>(kind)) << ": " << what;
    return std::nullopt;
  }
  Step s = script_.front();
  // A mismatched step is left at the front, so later prompts meet it again and verifyDone reports
  // it as well.
  if (s.kind != kind) {
    ADD_FAILURE() << "expected " << kindName(static_cast<int>(s.kind)) << ", got "
                  << kindName(static_cast<int>(kind)) << ": " << what;
    return std::nullopt;
  }
  script_.pop_front();
  return s;
}

void ScriptedUi::minimizeMainWindow() {
  // The flag is reset before throwing, so only one call fails, and a failed call adds nothing to
  // minimizeCount.
  if (minimizeFailsOnce) {
    minimizeFailsOnce = false;
    throw std::runtime_error("minimize failed");
  }
  ++minimizeCount;
}

ModalResult ScriptedUi::messageBox(MsgType type, const std::string& text, MsgButtons buttons,
                                   ModalResult defaultButton) {
  messages.push_back({type, text, buttons, defaultButton});
  auto s = next(Kind::Message, text);
  // An unscripted box answers No when the buttons are Yes/No and OK for any other buttons.
  if (!s) return buttons == MsgButtons::YesNo ? ModalResult::No : ModalResult::OK;
#ifdef _WIN32
  // Tests build paths with '/', where Windows joins with '\\': both count as one here.
  auto oneDelimiter = [](std::string t) {
    for (char& c : t)
      if (c == '/') c = '\\';
    return t;
  };
  EXPECT_EQ(oneDelimiter(s->text), oneDelimiter(text)) << "message box text";
#else
  EXPECT_EQ(s->text, text) << "message box text";
#endif
  if (s->work) {
    TForm box;
    s->work(box);
  }
  return s->answer;
}

bool ScriptedUi::inputBox(const std::string& caption, const std::string& prompt,
                          std::string& value) {
  inputCaptions.push_back(caption);
  auto s = next(Kind::Input, caption + " / " + prompt);
  if (!s || !s->value) return false;
  value = *s->value;
  return true;
}

bool ScriptedUi::openFileDialog(const FileDialogOptions& options, std::string& path) {
  fileDialogs.push_back(options);
  auto s = next(Kind::Open, options.title);
  if (!s || !s->value) return false;
  path = *s->value;
  return true;
}

bool ScriptedUi::saveFileDialog(const FileDialogOptions& options, std::string& path) {
  fileDialogs.push_back(options);
  auto s = next(Kind::Save, options.title);
  if (!s || !s->value) return false;
  path = *s->value;
  return true;
}

bool ScriptedUi::chooseColor(ColorChooser& chooser) {
  auto s = next(Kind::Color, "colour");
  if (!s || !s->color) return false;
  chooser.Color = *s->color;
  return true;
}

ModalResult ScriptedUi::showModal(TForm& form) {
  modalForms.push_back(form.Name);
  // An unexpected form closes as Cancel without FormShow. Otherwise FormShow runs before the
  // callback, and the callback's result becomes the form's modalResult. The callback is called
  // without a check, so expectModal must be given one.
  auto s = next(Kind::Modal, form.Name);
  if (!s) return ModalResult::Cancel;
  form.FormShow();
  form.modalResult = s->work(form);
  return form.modalResult;
}

// busyCalls counts every call, while busy keeps only the last state.
void ScriptedUi::setBusyCursor(bool b) {
  ++busyCalls;
  busy = b;
}

MonitorInfo ScriptedUi::desktop() { return boundingBox(monitorList); }

void ScriptedUi::runOnUiThread(std::function<void()> work) {
  std::lock_guard<std::mutex> lock(pendingMutex_);
  pending_.push_back(std::move(work));
  pendingChanged_.notify_all();
}

// The lock is released before each piece runs, so work may queue more work without deadlock, and
// work queued meanwhile runs in this same call.
void ScriptedUi::runPending() {
  for (;;) {
    std::function<void()> w;
    {
      std::lock_guard<std::mutex> lock(pendingMutex_);
      if (pending_.empty()) return;
      w = std::move(pending_.front());
      pending_.pop_front();
    }
    w();
  }
}

bool ScriptedUi::runNext(int timeoutMs) {
  std::function<void()> w;
  {
    std::unique_lock<std::mutex> lock(pendingMutex_);
    // The predicate covers work queued before the wait and spurious wakeups; each call runs at
    // most one piece.
    if (!pendingChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [this] { return !pending_.empty(); }))
      return false;
    w = std::move(pending_.front());
    pending_.pop_front();
  }
  w();
  return true;
}

}  // namespace vantrel::test
