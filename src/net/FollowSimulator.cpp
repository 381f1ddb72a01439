#include "net/FollowSimulator.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/Paths.h"
#include "platform/Text.h"

namespace vantrel {

const char* const kSimulatorCaptions[3] = {"None", "X-Plane", "FlightGear"};
const char* const kSimulatorWords[3] = {"none", "xplane", "flightgear"};

namespace {

bool isHostName(const std::string& host) {
  if (host.empty() || host.size() > 253 || host.front() == '-' || host.front() == '.') return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
  });
}

bool isPort(const std::string& text) {
  if (!isPlainNumber(text)) return false;
  const int v = strToInt(text);
  return v >= 1 && v <= 65535;
}

bool hasControl(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace

std::string simulatorCaption(const std::string& word) {
  for (int i = 1; i < 3; ++i)
    if (word == kSimulatorWords[i]) return kSimulatorCaptions[i];
  return {};
}

bool followsSimulator(const SimulatorChoice& choice) {
  return !simulatorCaption(choice.Simulator).empty();
}

LinkCommand linkCommand(const SimulatorChoice& choice, const std::string& group,
                        const std::string& listenPort, const std::string& feedPort) {
  LinkCommand c;
  if (!followsSimulator(choice)) {
    c.Problem = "no simulator is chosen";
    return c;
  }
  if (!choice.Host.empty() && !isHostName(choice.Host)) {
    c.Problem = "'" + choice.Host + "' is not a host name or IPv4 address";
    return c;
  }
  if (!choice.Port.empty() && !isPort(choice.Port)) {
    c.Problem = "'" + choice.Port + "' is not a port number (1 to 65535)";
    return c;
  }
  if (!choice.RulesFile.empty()) {
    std::error_code ec;
    if (hasControl(choice.RulesFile) ||
        !std::filesystem::is_regular_file(fsPath(choice.RulesFile), ec)) {
      c.Problem = "the rules file " + choice.RulesFile + " is not there";
      return c;
    }
  }
  c.Arguments = {choice.Simulator};
  if (!choice.Host.empty()) c.Arguments.push_back("--host=" + choice.Host);
  if (!choice.Port.empty()) c.Arguments.push_back("--port=" + choice.Port);
  if (!choice.RulesFile.empty()) c.Arguments.push_back("--rules=" + choice.RulesFile);
  // The listener's own values, so the link reaches this program whatever the link would
  // read elsewhere; the link checks them itself.
  c.Arguments.push_back("--group=" + group);
  c.Arguments.push_back("--listen-port=" + listenPort);
  c.Arguments.push_back("--feed-port=" + feedPort);
  c.Arguments.push_back("--stop-when-gone");
  c.Arguments.push_back("--verbose");
  return c;
}

int restartDelayMs(int endsInARow) {
  int delay = 1000;
  for (int i = 1; i < endsInARow && delay < 30000; ++i) delay *= 2;
  return std::min(delay, 30000);
}

LinkStatus::LinkStatus(std::string simulatorWord) : caption_(simulatorCaption(simulatorWord)) {}

void LinkStatus::started() {
  life_ = Life::Running;
  detail_.clear();
  seen_ = false;
  rate_ = 0;
}

void LinkStatus::line(const std::string& text) {
  // The link says what it sent: "sent PNL:<id>|PNL:Start to ...". The first item names
  // the aircraft; PNL:Stop says the simulator went away.
  const auto at = text.find("PNL:");
  if (text.find("sent") != std::string::npos && at != std::string::npos) {
    std::string id = text.substr(at + 4);
    id = id.substr(0, id.find_first_of("| "));
    if (id == "Stop") {
      seen_ = false;
    } else if (!id.empty() && id != "Start" && id != "Kill") {
      aircraft_ = id.substr(0, 64);
      seen_ = true;
    }
  }
  // Its own failures ("vantrel-link: ...") are what the status line shows until it runs.
  if (text.rfind("vantrel-link: ", 0) == 0) detail_ = text.substr(14, 80);
}

void LinkStatus::ended(int exitCode, int delayMs) {
  life_ = Life::Ended;
  delayMs_ = delayMs;
  seen_ = false;
  rate_ = 0;
  if (detail_.empty()) detail_ = "link ended (" + std::to_string(exitCode) + ")";
}

void LinkStatus::problem(const std::string& text) {
  life_ = Life::Problem;
  detail_ = text;
  seen_ = false;
  rate_ = 0;
}

void LinkStatus::feedRate(int perSecond) {
  rate_ = std::max(0, perSecond);
  if (rate_ > 0) seen_ = true;
}

std::string LinkStatus::text() const {
  if (caption_.empty()) return {};
  switch (life_) {
    case Life::Idle:
      return caption_ + ": starting the link";
    case Life::Problem:
      return caption_ + ": " + detail_;
    case Life::Ended:
      return caption_ + ": " + detail_ + ", again in " + std::to_string((delayMs_ + 999) / 1000) +
             " s";
    case Life::Running:
      break;
  }
  if (!seen_ && rate_ == 0) return caption_ + ": not seen";
  std::string t = caption_ + ": " + (aircraft_.empty() ? std::string("seen") : aircraft_);
  return t + ", " + std::to_string(rate_) + "/s";
}

}  // namespace vantrel
