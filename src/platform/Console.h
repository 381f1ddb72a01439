#pragma once
// What the command-line programs take in and give out: their arguments as UTF-8, and
// standard output and error that show UTF-8 text, names outside the ANSI code page too.
#include <string>
#include <vector>

namespace vantrel {

// The arguments after the program's own name. Windows reads them from the UTF-16 command
// line, since argv holds them in the ANSI code page, which cannot hold every name.
std::vector<std::string> programArguments(int argc, char* argv[]);

// Windows: standard output and error that are a console get the text as UTF-16 console
// writes; redirected, they get the UTF-8 bytes. Elsewhere nothing changes.
void useUtf8Console();

}  // namespace vantrel
