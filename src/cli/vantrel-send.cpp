// vantrel-send: sends one command datagram to the multicast listener, so the program can be
// driven without a flight simulator.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "net/Datagram.h"
#include "platform/Console.h"
#include "platform/Text.h"
#include "platform/HostPlatform.h"

namespace {

const char* const kUsage =
    "Usage: vantrel-send [--group GROUP] [--port PORT] TEXT\n"
    "\n"
    "Sends TEXT, exactly as given, as one UDP datagram to the multicast group and port the\n"
    "Vantrel command listener joined (TTL 1, multicast loop on).\n"
    "\n"
    "  --group GROUP  multicast group, 224.0.0.0 to 239.255.255.255; default: \"MulticastGroup\"\n"
    "                 of the settings file, else 224.11.5.62\n"
    "  --port PORT    UDP port, 1 to 65535; default: \"ListenPort\" of the settings file,\n"
    "                 else 48000\n"
    "  --help         shows this text\n"
    "\n"
    "Examples:\n"
    "  vantrel-send PNL:C172        the aircraft C172 was loaded (switches panels when\n"
    "                               panel switching is on)\n"
    "  vantrel-send PNL:Start       starts the loaded panel\n"
    "  vantrel-send PNL:Stop        stops the running panel\n"
    "  vantrel-send PNL:Kill        stops the running panel and ends Vantrel\n"
#ifdef _WIN32
    // cmd.exe groups with double quotes only.
    "  vantrel-send \"PNL:C172|PNL:Start\"   several items in one datagram\n";
#else
    "  vantrel-send 'PNL:C172|PNL:Start'   several items in one datagram\n";
#endif

int fail(const std::string& message) {
  std::fprintf(stderr, "vantrel-send: %s\n", message.c_str());
  return 1;
}

struct Request {
  std::optional<std::string> group, port, text;
};

// One option beginning with "--" (and the value that follows it, when it takes one):
// empty when understood, else the problem.
std::string takeOption(const std::vector<std::string>& args, std::size_t& i, Request& request) {
  const std::string& a = args[i];
  if (a == "--group" || a == "--port") {
    if (i + 1 >= args.size()) return a + " needs a value\n\n" + kUsage;
    (a == "--group" ? request.group : request.port) = args[++i];
  } else if (a.rfind("--group=", 0) == 0) {
    request.group = a.substr(8);
  } else if (a.rfind("--port=", 0) == 0) {
    request.port = a.substr(7);
  } else {
    return "unknown option " + a + "\n\n" + kUsage;
  }
  return {};
}

// Reads the arguments into request: empty when understood; "help" when the help was asked
// for; else the problem.
std::string parseArguments(const std::vector<std::string>& args, Request& request) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsEnded && (a == "--help" || a == "-h")) return "help";
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && a.rfind("--", 0) == 0) {
      if (std::string problem = takeOption(args, i, request); !problem.empty()) return problem;
    } else if (request.text) {
      return "only one TEXT may be given (quote a text with blanks)\n\n" + std::string(kUsage);
    } else {
      request.text = a;
    }
  }
  if (!request.text) return std::string("no TEXT given\n\n") + kUsage;
  return {};
}

// The group and port not given, from the main program's settings file in the data folder
// the main program uses; empty, or the problem.
std::string fillFromSettings(vantrel::Platform& platform, Request& request) {
  using namespace vantrel;
  if (request.group && request.port) return {};
  std::string problem;
  const std::optional<Settings> settings = readProgramSettings(platform, problem);
  if (!settings) return problem;
  if (!request.group) request.group = settings->MulticastGroup;
  if (!request.port) request.port = settings->ListenPort;
  return {};
}

}  // namespace

int main(int argc, char* argv[]) {
  using namespace vantrel;
  Request request;
  if (const std::string p = parseArguments(programArguments(argc, argv), request); !p.empty()) {
    if (p != "help") return fail(p);
    std::fputs(kUsage, stdout);
    return 0;
  }
  HostPlatform platform;
  if (const std::string p = fillFromSettings(platform, request); !p.empty()) return fail(p);
  const std::string& group = *request.group;
  const std::string& port = *request.port;
  const std::string& text = *request.text;

  if (!isMulticastGroup(group))
    return fail("'" + group + "' is not a multicast group address (224.0.0.0 to 239.255.255.255)");
  int portNumber = 0;
  if (!tryStrToInt(port, portNumber) || portNumber < 1 || portNumber > 65535)
    return fail("'" + port + "' is not a port number (1 to 65535)");
  if (text.size() > kDatagramBufferSize)
    std::fprintf(stderr,
                 "vantrel-send: warning: %zu bytes is more than the %zu the listener takes; it "
                 "will be ignored\n",
                 text.size(), kDatagramBufferSize);

  const std::string problem = platform.sendMulticast(group, portNumber, text);
  if (!problem.empty())
    return fail("cannot send to " + group + ":" + std::to_string(portNumber) + ": " + problem);
  return 0;
}
