#!/usr/bin/env bash
# Sets up, builds and runs every test, in build/ (or the folder given as $1); further
# arguments go to cmake's configure step, as with build.sh.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
[ $# -gt 0 ] && shift
"$here/scripts/build.sh" "$build" "$@"
# The real-simulator test flies Debian's FlightGear (about 3 GB, installed once); without
# it that test fails and says why.
"$here/scripts/setup.sh" flightgear dbus ||
  echo "test: FlightGear could not be installed; the real-sim test will fail" >&2
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
