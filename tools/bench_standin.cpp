// The stand-in instrument of the benchmarks: a small program that starts quickly, takes
// whatever command line it is given, fills VANTREL_STANDIN_MB MiB of memory when that is
// set (for large instruments), then only waits, at most 60 s, to be killed.
#include <stdlib.h>
#include <string.h>
#include <time.h>

int main() {
  if (const char* mb = getenv("VANTREL_STANDIN_MB")) {
    const size_t bytes = static_cast<size_t>(atol(mb)) << 20;
    if (bytes) {
      // Kept in a volatile pointer: a block nobody reads is otherwise dropped by the
      // optimiser, malloc and memset alike, and the instrument stays small.
      static char* volatile block = nullptr;
      block = static_cast<char*>(malloc(bytes));
      if (block) memset(block, 1, bytes);
    }
  }
  timespec step{60, 0};
  nanosleep(&step, nullptr);
  return 0;
}
