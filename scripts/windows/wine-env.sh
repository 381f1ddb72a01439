#!/usr/bin/env bash
# Sourced with the Wine prefix as $1: the environment every Wine run of the project uses,
# and $wine and $wineserver, the programs.
export WINEPREFIX="$1"
export WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="

# Debian's wine64 package keeps its programs out of PATH unless "wine" is installed.
wine_tool() {
  command -v "$1" 2>/dev/null || { [ -x "/usr/lib/wine/$1" ] && echo "/usr/lib/wine/$1"; }
}
wine="$(wine_tool wine64)" || { echo "wine64 not found (package wine64)" >&2; exit 127; }
wineserver="$(wine_tool wineserver)" || { echo "wineserver not found (package wine64)" >&2; exit 127; }
export wine wineserver

# fresh_wine_server: ends the prefix's Wine server and starts one that stays up between the
# programs (left to itself it ends a few seconds after its last client, and a program
# starting in that moment finds it going away). Wine's own services start at once, away
# from any pipe: started by a program whose output a test reads, they would hold that pipe
# open for as long as the server lives.
fresh_wine_server() {
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1 || true
  "$wineserver" -p >/dev/null 2>&1 </dev/null || true
  timeout 120 "$wine" wineboot >/dev/null 2>&1 </dev/null
}
