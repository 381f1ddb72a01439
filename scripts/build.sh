#!/usr/bin/env bash
# Sets up, then configures and builds into build/ (or the folder given as $1); further
# arguments go to cmake's configure step (-DVANTREL_SANITIZE=ON, -DVANTREL_WERROR=ON).
# A second run where nothing changed is quick: the set-up check runs again only when
# scripts/setup.sh changed, and configure only when arguments are given or the folder has
# none yet (the build step itself configures again when a CMake file changed).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
[ $# -gt 0 ] && shift
stamp="$build/.setup-done"
if [ ! -f "$stamp" ] || [ "$here/scripts/setup.sh" -nt "$stamp" ]; then
  "$here/scripts/setup.sh"
  mkdir -p "$build"
  touch "$stamp"
fi
if [ $# -gt 0 ] || [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
cmake --build "$build" -j"$(nproc)"
