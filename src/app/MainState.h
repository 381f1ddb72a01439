#pragma once
// Small parts of the main window's run-time state, each with the operations that change it.
#include <string>

namespace vantrel {

// The second status panel says one thing: that the listener is not listening (panel
// switching is off) before the running panel's news (a restart, a program given up, a
// stranded instrument), before the state of the simulator link.
class StatusNotes {
 public:
  enum class Source { Listener, Panel, Link };
  void set(Source source, std::string text) { slot(source) = std::move(text); }
  void clear(Source source) { slot(source).clear(); }
  const std::string& get(Source source) const {
    return const_cast<StatusNotes*>(this)->slot(source);
  }
  // The note the status line shows.
  const std::string& shown() const {
    return !listener_.empty() ? listener_ : !panel_.empty() ? panel_ : link_;
  }

 private:
  std::string& slot(Source source) {
    return source == Source::Listener ? listener_ : source == Source::Panel ? panel_ : link_;
  }
  std::string listener_, panel_, link_;
};

// When the multicast listener may hand over a datagram: never while a command runs (its
// dialogs may be open), nor while the listener started early waits for its place in the
// start-up.
struct ListenerGate {
  // Commands under way (runCommand).
  int commandDepth = 0;
  // Set while the listener started early waits for its place in the start-up.
  bool held = false;
  // Set once the early start ran with sound settings (whether or not its socket opened):
  // the listener's place in the start-up does not try again.
  bool startedEarly = false;

  bool open() const { return commandDepth == 0 && !held; }
};

}  // namespace vantrel
