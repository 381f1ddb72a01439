#pragma once
// Following a simulator: the program runs the link program (vantrel-link) itself as a
// supervised child, for the simulator chosen in Network Config. What is decided here: the
// stored choice, the link's command line, how soon a link that ended is started again, and
// the line the status bar shows. The process itself is the program's (gui/).
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

// The settings of the choice, as stored (keys "FollowSimulator", "SimulatorHost",
// "SimulatorPort", "SimulatorRules"); values come from a file and are checked before use.
struct SimulatorChoice {
  std::string Simulator = "none";  // "none", "xplane" or "flightgear"
  std::string Host;                // empty: X-Plane found by its beacon, FlightGear 127.0.0.1
  std::string Port;                // empty: the simulator's usual port
  std::string RulesFile;           // empty: ids sent as the simulator reports them
  bool operator==(const SimulatorChoice&) const = default;
};

// The drop-down's items and the stored word of each, in the same order.
extern const char* const kSimulatorCaptions[3];  // "None", "X-Plane", "FlightGear"
extern const char* const kSimulatorWords[3];     // "none", "xplane", "flightgear"
// The caption for a stored word ("" for "none" or anything unknown).
std::string simulatorCaption(const std::string& word);
// True when the choice asks for a link (a known simulator other than "none").
bool followsSimulator(const SimulatorChoice& choice);

// The link's arguments (after the program) for a choice: every value as one --name=value
// argument, so none can pass for an option of its own. Problem is set, and Arguments empty,
// when a value cannot be used (a host that is no host name or address, a port that is no
// number from 1 to 65535, a rules file that is no readable file).
struct LinkCommand {
  std::vector<std::string> Arguments;
  std::string Problem;
};
LinkCommand linkCommand(const SimulatorChoice& choice, const std::string& group,
                        const std::string& listenPort, const std::string& feedPort);

// Milliseconds before a link that ended is started again: 1 s after the first end, doubling
// with each end in a row, at most 30 s. A link that ran for a minute counts as a new start.
int restartDelayMs(int endsInARow);
constexpr std::int64_t kLinkSteadyMs = 60000;

// What the status line says about the link, from what the supervisor sees: the process's
// life, the link's own report lines (--verbose) and the feed datagrams counted per second.
class LinkStatus {
 public:
  explicit LinkStatus(std::string simulatorWord = "none");
  void started();
  // A line the link wrote on standard error.
  void line(const std::string& text);
  // The link ended; it is started again after delayMs.
  void ended(int exitCode, int delayMs);
  // The link could not be started, or the choice cannot be followed.
  void problem(const std::string& text);
  // Feed datagrams seen in the last second.
  void feedRate(int perSecond);
  // "FlightGear: c172p, 20/s"; empty when no simulator is followed.
  std::string text() const;
  const std::string& aircraft() const { return aircraft_; }
  bool seen() const { return seen_; }

 private:
  std::string caption_;
  enum class Life { Idle, Running, Ended, Problem } life_ = Life::Idle;
  std::string aircraft_;
  std::string detail_;
  bool seen_ = false;
  int rate_ = 0;
  int delayMs_ = 0;
};

}  // namespace vantrel
