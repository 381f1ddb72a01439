#include "platform/Console.h"

namespace vantrel {

std::vector<std::string> programArguments(int argc, char* argv[]) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

void useUtf8Console() {}

}  // namespace vantrel
