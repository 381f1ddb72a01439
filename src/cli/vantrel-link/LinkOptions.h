#pragma once
// vantrel-link's command line: its options, checked, and where its datagrams go.
#include <optional>
#include <string>
#include <vector>

#include "link/Aircraft.h"

namespace vantrel::linkcli {

struct Options {
  std::string Simulator;
  std::string Host;
  int Port = 0;
  std::string Id;
  std::string RulesFile;
  bool StopWhenGone = false;
  int GoneAfterSeconds = 5;
  std::optional<std::string> Group, ListenPort, FeedPort;
  int Ttl = 1;
  std::string Interface;
  bool Verbose = false;
};

// The help text.
std::string usage();
// Empty when understood; "help" when the help was asked for; else the problem.
std::string parseArguments(const std::vector<std::string>& args, Options& o);
// Reads the id rules from file (none when it is empty); empty, or the problem.
std::string readRules(const std::string& file, link::IdRules& rules);
// The group and ports from the options, else from the main program's settings file, read
// as vantrel-send reads it; empty, or the problem.
std::string destinations(Options& o, int& listenPort, int& feedPort);

}  // namespace vantrel::linkcli
