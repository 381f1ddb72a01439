#!/usr/bin/env bash
# Sets up, then configures and builds into build/ (or the folder given as $1); further
# arguments go to cmake's configure step (-DVANTREL_SANITIZE=ON, -DVANTREL_WERROR=ON).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
[ $# -gt 0 ] && shift
"$here/scripts/setup.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build" -j"$(nproc)"
