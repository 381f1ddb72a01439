#!/usr/bin/env bash
# wine-run.sh PREFIX PROGRAM [ARGUMENTS...]: runs a Windows program under Wine with the
# Wine prefix PREFIX (made by the first program that needs it). The cross build's emulator:
# CTest runs every Windows test program through it, and the build draws the sample
# instruments' pictures with it.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: wine-run.sh PREFIX PROGRAM [ARGUMENTS...]" >&2; exit 2; }
# shellcheck source=scripts/windows/wine-env.sh
. "$(dirname "$0")/wine-env.sh" "$1"
shift

# Wine's own server going away is no verdict on the program: then it runs once more, with a
# fresh server; the failed try's output is kept in the prefix. Any other failure is named,
# so that CTest, which judges a test program by its output, sees it too.
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
rc=0
# Into a file, not a pipe: the services a first run starts live on holding its output, so
# a pipe's reader would wait for them.
"$wine" "$@" >"$out" 2>&1 || rc=$?
cat "$out"
if [ "$rc" -ne 0 ] && grep -q "^wine client error" "$out"; then
  echo "wine-run: Wine's server failed under $(basename "$1"); running it again"
  cp "$out" "$WINEPREFIX/last-wine-failure.log" || true
  "$wineserver" -k >/dev/null 2>&1 || true
  rc=0
  "$wine" "$@" >"$out" 2>&1 || rc=$?
  cat "$out"
fi
[ "$rc" -eq 0 ] || echo "wine-run: $(basename "$1") ended with status $rc" >&2
exit "$rc"
