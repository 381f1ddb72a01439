#!/usr/bin/env bash
# wine-prefix.sh PREFIX: readies the Wine prefix for the tests, inside the private network
# namespace (a Wine server started outside it would open the tests' sockets there), and
# shows that Wine runs a program and hands its output back.
# wine-prefix.sh PREFIX --end: ends the prefix's Wine server.
set -euo pipefail
# shellcheck source=scripts/windows/wine-env.sh
. "$(dirname "$0")/wine-env.sh" "$1"
fail() { echo "wine-prefix: FAILED: $*" >&2; exit 1; }

if [ "${2:-}" = --end ]; then
  "$wineserver" -k >/dev/null 2>&1 || true
  exit 0
fi
# The tests send datagrams and listen: never where a real interface could carry them.
[ "${VANTREL_PRIVATE_NETWORK:-}" = 1 ] ||
  fail "not in a private network; run: scripts/windows/private-network.sh ctest --test-dir build-windows"
links="$(ip -o link show | awk -F': ' '{ print $2 }' | tr '\n' ' ')"
[ "$links" = "lo " ] || fail "interfaces other than loopback are here: $links"
"$wineserver" -k >/dev/null 2>&1 || true
"$wineserver" -w >/dev/null 2>&1 || true
echo "wine-prefix: starting Wine in $WINEPREFIX"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
timeout 300 "$wine" wineboot -i >"$log" 2>&1 || { cat "$log" >&2; fail "Wine cannot start (wineboot failed)"; }
fresh_wine_server || fail "Wine cannot start its services"
# Wine's own dialog font, in the prefix's font folder, where this Wine looks for it.
# Without it Wine stands a math font in for "MS Shell Dlg", whose outsized bounding box
# pushes the text of every line edit out of its field.
for font in tahoma.ttf tahomabd.ttf; do
  [ -f "/usr/share/wine/fonts/$font" ] || fail "Wine's font $font is missing (package fonts-wine)"
  cp "/usr/share/wine/fonts/$font" "$WINEPREFIX/drive_c/windows/Fonts/$font"
done
# A Wine that runs nothing and says nothing must not pass for one that ran the tests.
marker="wine-runs-$$"
out="$(timeout 60 "$wine" cmd /c echo "$marker" 2>&1)" || fail "Wine runs no program: $out"
case "$out" in *"$marker"*) ;; *) fail "Wine ran a program but gave back no output: $out" ;; esac
echo "wine-prefix: ready"
