#!/usr/bin/env bash
# Cross-builds Vantrel for 64-bit Windows into build-windows/: the core, the Windows
# platform, the test programs, the command-line programs, Vantrel.exe, the sample
# instruments, Scrimlay.exe, Popwarden.exe and the installer, against a shared Qt for
# Windows (scripts/build-qt-windows.sh). Then, under Wine:
#   - every Windows test program; the files a fixed set of store operations writes on
#     Linux and on Windows are compared byte for byte;
#   - the whole program on a virtual X display (Xvfb): silent install, the command-line
#     programs, `Vantrel.exe start` on the demo panels, a panel switch by datagram,
#     PNL:Kill, a panel named outside the ANSI code page across a restart, silent
#     uninstall. Screenshots are kept in build-windows/screenshots/.
#
# Wine runs with a prefix of its own in build-windows/, inside a private network
# namespace that holds only loopback with a multicast route, so the socket tests never
# reach a real interface. Any failure, and any sign that Wine did not run the tests,
# ends the script with a non-zero status.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build-windows"
logs="$build/logs"

fail() {
  echo "test-windows: FAILED: $*" >&2
  exit 1
}

find_wine_tool() {
  local name="$1"
  if command -v "$name" >/dev/null 2>&1; then command -v "$name"; return; fi
  # Debian's wine64 package keeps its programs out of PATH unless "wine" is installed.
  if [ -x "/usr/lib/wine/$name" ]; then echo "/usr/lib/wine/$name"; return; fi
  return 1
}

export WINEPREFIX="$build/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="

# --- the whole program under Wine on a virtual display ----------------------------------
# Runs inside the namespace, after the test programs. Every wait is bounded; a failure
# ends it with the reason.
program_test() {
  set -euo pipefail
  local setup shots winuser users roaming instdir instwin data n setup_mb
  local run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
  # Names outside ASCII pass between this script and Wine as UTF-8.
  export LC_ALL=C.UTF-8
  setup="$(ls "$build"/Vantrel-*-setup.exe 2>/dev/null | head -1)"
  [ -n "$setup" ] || fail "no installer was built"
  shots="$build/screenshots"
  rm -rf "$shots"
  mkdir -p "$shots"

  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >"$logs/xvfb.log" 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  trap 'kill "${xvfb_pid:-}" 2>/dev/null || true' EXIT
  wait_for 15 "the virtual display" xdpyinfo
  # A window manager, as a user's desktop has: it keeps Wine's windows in the stacking
  # order their states ask for, and shows what a background above an instrument looks like.
  openbox --sm-disable >"$logs/openbox.log" 2>&1 &
  openbox_pid=$!
  trap 'kill "${openbox_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true' EXIT
  wait_for 15 "the window manager" window_manager_running
  # A desktop process left by wineboot or the tests may have no display, and would keep
  # every window of the program off this one: a fresh server starts its desktop here.
  fresh_wine_server

  users="$WINEPREFIX/drive_c/users"
  winuser="$(cd "$users" && ls | grep -vx Public | head -1)"
  [ -n "$winuser" ] || fail "Wine made no user profile"
  roaming="$users/$winuser/AppData/Roaming"
  instdir="$users/$winuser/AppData/Local/Programs/Vantrel"
  instwin="C:\\users\\$winuser\\AppData\\Local\\Programs\\Vantrel"
  data="$roaming/Quorvane/Dexalune"
  rm -rf "$instdir" "$roaming/Quorvane"

  echo "program: the command-line programs from the build"
  local out
  out="$(timeout 60 "$wine" "$build/bin/vantrel-send.exe" --help 2>&1)" || fail "vantrel-send.exe --help: $out"
  grep -q "PNL:" <<<"$out" || fail "vantrel-send.exe --help printed no examples: $out"

  echo "program: silent install of $(basename "$setup")"
  timeout 300 "$wine" "$setup" /S /LOGIN >"$logs/install.log" 2>&1 || fail "the installer failed (status $?)"
  for f in Vantrel.exe vantrel-panel.exe vantrel-send.exe Scrimlay.exe Popwarden.exe Uninstall.exe \
    Instruments_Brantic/P@Airspeed.exe Instruments_Brantic/P@Airspeed.ini Instruments_Brantic/Airspeed.png \
    Instruments_Halvery/M@Clock.exe; do
    [ -f "$instdir/$f" ] || fail "the installer left out $f"
  done
  [ -f "$data/vantrel.ini" ] && [ -f "$data/Panel_B737/B737.cfg" ] || fail "the installer did not offer the demo panels"
  ls "$users/$winuser/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Vantrel/Vantrel.lnk" >/dev/null ||
    fail "no Start-menu entry"
  timeout 60 "$wine" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantrel' \
    /v UninstallString >"$logs/reg.log" 2>&1 || fail "no uninstall entry"
  timeout 60 "$wine" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantrel' \
    /v EstimatedSize >>"$logs/reg.log" 2>&1 || fail "the uninstall entry shows no size"
  # /LOGIN chose the start at login: the user's Run key starts the installed program.
  timeout 60 "$wine" reg query "$run_key" /v Vantrel >"$logs/run-key.log" 2>&1 || fail "no Run key value after /LOGIN"
  grep -qF "\"$instwin\\Vantrel.exe\"" "$logs/run-key.log" || fail "the Run key value: $(cat "$logs/run-key.log")"
  if [ -f "$build/bin/Vantrel Manual.pdf" ]; then
    [ -f "$instdir/Vantrel Manual.pdf" ] || fail "the installer left out the user manual"
  fi
  installed_mb=$(du -sm "$instdir" | cut -f1)
  setup_mb=$(du -m "$setup" | cut -f1)
  echo "program: installed $installed_mb MB, installer $setup_mb MB"
  # One Qt for all the programs keeps both small.
  [ "$installed_mb" -le 100 ] || fail "the installed program takes $installed_mb MB, more than 100 MB"
  [ "$setup_mb" -le 60 ] || fail "the installer takes $setup_mb MB, more than 60 MB"

  echo "program: the installed command-line programs"
  out="$(cd "$instdir" && timeout 60 "$wine" vantrel-panel.exe list 2>&1)" || fail "vantrel-panel.exe list: $out"
  grep -q "^B737" <<<"$out" && grep -q "^C172 Skyhawk" <<<"$out" || fail "vantrel-panel.exe list: $out"
  out="$(cd "$instdir" && timeout 60 "$wine" vantrel-panel.exe show B737 2>&1)" || fail "vantrel-panel.exe show: $out"
  [ "$(grep -c 'Instruments_Halvery' <<<"$out")" = 3 ] || fail "vantrel-panel.exe show B737: $out"
  out="$(cd "$instdir" && timeout 60 "$wine" vantrel-panel.exe export B737 'C:\users\Public\Trainer.vnx' 2>&1)" ||
    fail "vantrel-panel.exe export: $out"
  out="$(cd "$instdir" && timeout 60 "$wine" vantrel-panel.exe import 'C:\users\Public\Trainer.vnx' 2>&1)" ||
    fail "vantrel-panel.exe import: $out"
  [ -f "$data/Panel_Trainer/Trainer.cfg" ] || fail "vantrel-panel.exe import made no panel Trainer: $out"
  rm -rf "$data/Panel_Trainer"

  echo "program: the main window with the demo's last panel"
  local vantrel_pid
  (cd "$instdir" && exec timeout 120 "$wine" "$instwin\\Vantrel.exe") >"$logs/vantrel-window.log" 2>&1 &
  vantrel_pid=$!
  wait_for 60 "the main window" window_named "C172 Skyhawk - Vantrel"
  sleep 2
  screenshot "$shots/main-window.png"
  # The window manager draws the frame under Wine: it must offer no Maximize.
  local id actions
  id="$(xwininfo -root -tree | grep -F '"C172 Skyhawk - Vantrel"' | awk 'NR == 1 {print $1}')"
  actions="$(xprop -id "$id" _NET_WM_ALLOWED_ACTIONS 2>&1 || true)"
  echo "$actions" >"$logs/main-window-actions.txt"
  case "$actions" in
    *MAXIMIZE*) fail "the main window offers Maximize: $actions" ;;
    *_NET_WM_ACTION_CLOSE*) ;;
    *) fail "the window manager says nothing of the main window's actions: $actions" ;;
  esac
  send PNL:Kill
  wait_for 60 "Vantrel to end on PNL:Kill" gone "$vantrel_pid"

  echo "program: Vantrel.exe start"
  (cd "$instdir" && exec timeout 600 "$wine" "$instwin\\Vantrel.exe" start) >"$logs/vantrel-start.log" 2>&1 &
  vantrel_pid=$!
  expect_panel "C172 Skyhawk" "$instwin" "$data/Panel_C172 Skyhawk/C172 Skyhawk.cfg"
  windows_painted "C172 Skyhawk" 7 "$shots/running-C172.png"
  background_shown_last "C172 Skyhawk" "$instwin" 7 "$shots/background-last-C172.png"

  echo "program: PNL:B737 switches panels"
  send PNL:B737
  expect_panel "B737" "$instwin" "$data/Panel_B737/B737.cfg"
  windows_painted "B737" 4 "$shots/running-B737.png"

  echo "program: PNL:Kill ends everything"
  send PNL:Kill
  wait_for 60 "Vantrel to end on PNL:Kill" gone "$vantrel_pid"
  wait_for 30 "the instruments to end" no_programs_in "$instwin"

  named_panel_test

  echo "program: silent uninstall"
  timeout 120 "$wine" "$instwin\\Uninstall.exe" /S >"$logs/uninstall.log" 2>&1 || fail "the uninstaller failed"
  # The uninstaller runs as a copy of itself from the temporary folder and returns at once.
  wait_for 60 "the uninstaller to remove the program folder" folder_gone "$instdir"
  [ ! -e "$users/$winuser/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Vantrel" ] ||
    fail "the uninstaller left the Start-menu entries"
  if timeout 60 "$wine" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantrel' >/dev/null 2>&1; then
    fail "the uninstaller left its uninstall entry"
  fi
  if timeout 60 "$wine" reg query "$run_key" /v Vantrel >/dev/null 2>&1; then
    fail "the uninstaller left the start at login"
  fi
  [ -f "$data/vantrel.ini" ] && [ -f "$data/Panel_B737/B737.cfg" ] || fail "the uninstaller touched the data folder"
  echo "program: PASSED"
}

# A panel whose name the ANSI code page cannot hold, made with vantrel-panel.exe and run
# with a sample instrument; the program is ended and started again without a panel name,
# away from its folder (as the Run key starts it): the last panel used must come up
# running, its instrument named after it. Look-alike slashes stay part of a name.
named_panel_test() {
  local panel="Café Ωmega" folder acp out pid name
  echo "program: the panel \"$panel\""
  acp="$(timeout 60 "$wine" reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP 2>&1 |
    tr -d '\r' | awk '$1 == "ACP" { print $3 }')"
  case "$acp" in "" | 65001) fail "the ANSI code page is \"$acp\", which holds any name" ;; esac
  folder="$data/Panel_$panel"
  out="$(cd "$instdir" && timeout 60 "$wine" vantrel-panel.exe new "$panel" 2>&1)" ||
    fail "vantrel-panel.exe new \"$panel\": $out"
  out="$(cd "$instdir" && timeout 60 "$wine" vantrel-panel.exe add "$panel" Brantic P@Airspeed 2>&1)" ||
    fail "vantrel-panel.exe add \"$panel\": $out"
  [ -f "$folder/$panel.cfg" ] || fail "no list file in \"$folder\": $(ls "$data")"

  (cd "$instdir" && exec timeout 600 "$wine" "$instwin\\Vantrel.exe" "$panel") >"$logs/vantrel-named.log" 2>&1 &
  pid=$!
  wait_for 120 "the instrument of \"$panel\"" window_named "Airspeed 1 - $panel"
  wait_for 60 "the background of \"$panel\"" window_named "Background - $panel"
  screenshot "$shots/running-named.png"
  send PNL:Kill
  wait_for 60 "Vantrel to end on PNL:Kill" gone "$pid"
  wait_for 30 "the instruments to end" no_programs_in "$instwin"

  (cd / && exec timeout 600 "$wine" "$instwin\\Vantrel.exe" start) >"$logs/vantrel-named-again.log" 2>&1 &
  pid=$!
  wait_for 120 "\"$panel\" to run again as the last panel used" window_named "Airspeed 1 - $panel"
  send PNL:Kill
  wait_for 60 "Vantrel to end on PNL:Kill" gone "$pid"
  wait_for 30 "the instruments to end" no_programs_in "$instwin"

  for name in "a／b" "a＼b"; do
    out="$(cd "$instdir" && timeout 60 "$wine" vantrel-panel.exe new "$name" 2>&1)" ||
      fail "vantrel-panel.exe new \"$name\": $out"
    [ -f "$data/Panel_$name/$name.cfg" ] && [ ! -e "$data/Panel_a" ] ||
      fail "the look-alike slash in \"$name\" became a separator: $(ls "$data")"
    out="$(cd "$instdir" && timeout 60 "$wine" vantrel-panel.exe delete "$name" 2>&1)" ||
      fail "vantrel-panel.exe delete \"$name\": $out"
  done
}

# fresh_wine_server: ends the prefix's Wine server and starts one that stays up between the
# programs (left to itself it ends a few seconds after its last client, and a program
# starting in that moment finds it going away). Wine's own services start at once, away
# from any pipe: started by a program whose output a test reads, they would hold that pipe
# open for as long as the server lives.
fresh_wine_server() {
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1 || true
  "$wineserver" -p >/dev/null 2>&1 </dev/null || true
  timeout 120 "$wine" wineboot >/dev/null 2>&1 </dev/null || fail "Wine cannot start its services"
}

# wait_for SECONDS WHAT COMMAND...: runs COMMAND twice a second until it succeeds.
wait_for() {
  local limit="$1" what="$2" tries
  shift 2
  tries=$((limit * 2))
  while ! "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || fail "waited ${limit}s for $what"
    sleep 0.5
  done
}

gone() { ! kill -0 "$1" 2>/dev/null; }
window_manager_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
folder_gone() { [ ! -e "$1" ]; }
window_named() { xwininfo -root -tree | grep -F "\"$1\"" >/dev/null; }
window_gone() { ! window_named "$1"; }
screenshot() { import -window root "$1" || fail "cannot take the screenshot $1"; }
send() {
  local out
  out="$(cd "$build/bin" && timeout 60 "$wine" vantrel-send.exe "$1" 2>&1)" || fail "vantrel-send.exe $1: $out"
}

# The argument vectors of the running programs below a Windows folder, one a line, the
# arguments separated by "|" (Wine shows a Windows process's arguments as its own).
programs_in() {
  local p line
  for p in /proc/[0-9]*; do
    line="$(tr '\0' '|' 2>/dev/null <"$p/cmdline" | sed 's/|*$//')" || continue
    case "$line" in "$1\\"*) echo "$line" ;; esac
  done
}
no_programs_in() { [ -z "$(programs_in "$1")" ]; }

# expect_panel PANEL APPDIR CFG: waits until exactly the background program and the
# checked instruments of the panel's list run, each with the eleven tokens Start gives it.
re_escape() { sed 's/[][\\.*^$+?(){}|]/\\&/g' <<<"$1"; }
expect_panel() {
  local panel="$1" app="$2" cfg="$3" caption port path checked rest want group
  group='224\.11\.5\.62'
  # Background: port 0, the group in place of the local address, size 0, instance 1.
  want="$(re_escape "$app\\Scrimlay.exe")\|0\|$(re_escape "$panel")\|$group\|[0-9]+\|0\|(true|false)\|[^|]*\|(true|false)\|1\|$group"
  while IFS=, read -r caption port path checked rest; do
    [ "${checked//\"/}" = Y ] || continue
    want+=$'\n'"$(re_escape "$app\\${path//\"/}")\|${port//\"/}\|$(re_escape "$panel")\|[^|]*\|[0-9]+\|1\|(true|false)\|[^|]*\|(true|false)\|1\|$group"
  done < <(tr -d '\r' <"$cfg")
  local count tries=240 running
  count="$(grep -c . <<<"$want")"
  while :; do
    running="$(programs_in "$app" | grep -v '\\Vantrel\.exe' | sort || true)"
    if [ "$(grep -c . <<<"$running")" = "$count" ] && all_match "$want" "$running"; then
      echo "program: $panel runs: $(cut -d'|' -f1 <<<"$running" | sed 's/.*\\//' | tr '\n' ' ')"
      printf '%s\n' "$running" >"$logs/running-$panel.txt"
      return 0
    fi
    tries=$((tries - 1))
    if [ "$tries" -le 0 ]; then
      printf 'expected:\n%s\nrunning:\n%s\n' "$want" "$running" >&2
      fail "the programs of $panel did not run as expected within 120s"
    fi
    sleep 0.5
  done
}

# all_match PATTERNS LINES: every pattern (an extended regular expression of a whole line)
# matches one line, and every line one pattern.
all_match() {
  local pattern line
  while IFS= read -r pattern; do
    [ -n "$pattern" ] || continue
    grep -qxE -- "$pattern" <<<"$2" || return 1
  done <<<"$1"
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    local hit=0
    while IFS= read -r pattern; do
      [ -n "$pattern" ] && grep -qxE -- "$pattern" <<<"$line" && hit=1
    done <<<"$1"
    [ "$hit" = 1 ] || return 1
  done <<<"$2"
}

# background_shown_last PANEL APPDIR COUNT SCREENSHOT: the running panel's background
# program is ended and started again by hand, so that its window comes after every
# instrument's; the instruments must still show above it. The hand-started one is ended
# again afterwards: the manager's Stop knows only the process it started.
background_shown_last() {
  local panel="$1" app="$2" count="$3" shot="$4" line pid
  local -a args
  echo "program: a background shown after the instruments stays below them"
  line="$(grep -F -- "$app\\Scrimlay.exe|" "$logs/running-$panel.txt")" || fail "no background program runs for $panel"
  IFS='|' read -r -a args <<<"$line"
  pid="$(pid_of "$line")" || fail "no process found for $line"
  kill -9 "$pid"
  wait_for 30 "the background program to end" gone "$pid"
  wait_for 30 "the background window to go" window_gone "Background - $panel"
  (exec timeout 300 "$wine" "${args[@]}") >"$logs/background-last.log" 2>&1 &
  disown
  wait_for 60 "the background window again" window_named "Background - $panel"
  windows_painted "$panel" "$count" "$shot"
  pid="$(pid_of "$line")" || fail "no process found for $line"
  kill -9 "$pid"
  wait_for 30 "the hand-started background program to end" gone "$pid"
}

# pid_of LINE: the process whose argument vector, as programs_in prints it, is LINE.
pid_of() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(tr '\0' '|' 2>/dev/null <"$p/cmdline" | sed 's/|*$//')" = "$1" ] && { echo "${p#/proc/}"; return 0; }
  done
  return 1
}

# windows_painted PANEL COUNT SCREENSHOT: the panel's windows (titles "... - PANEL") are
# mapped, and every instrument's shows more than one shade. A window mapped a moment ago
# may not have drawn yet: screenshots are taken again, twice a second, for up to 30 s; a
# window still blank then is a failure.
windows_painted() {
  local panel="$1" count="$2" shot="$3" tries=60 why
  while :; do
    screenshot "$shot"
    if why="$(painted_problem "$panel" "$count" "$shot")"; then
      [ "$tries" -eq 60 ] || echo "program: $panel was drawn after $(((61 - tries) / 2)) s of looking"
      return 0
    fi
    tries=$((tries - 1))
    if [ "$tries" -le 0 ]; then
      # Which window covers which: top first.
      xwininfo -root -children >"$logs/stacking.txt" 2>&1 || true
      fail "$why (the windows from the top down are in $logs/stacking.txt)"
    fi
    sleep 0.5
  done
}

# painted_problem PANEL COUNT SCREENSHOT: prints what is wrong and fails, or succeeds.
# The window tree lists windows from the top down (under a window manager, by their frames):
# an instrument listed after the background and overlapping it is covered by it, however
# much its rectangle on the screenshot varies (a gridded or pictured background does).
painted_problem() {
  local panel="$1" count="$2" shot="$3" id info title x y w h spread mapped=0 below=""
  for id in $(xwininfo -root -tree | grep -F -- " - $panel\":" | awk '{print $1}'); do
    info="$(xwininfo -id "$id" 2>/dev/null)" || continue
    grep -q "Map State: IsViewable" <<<"$info" || continue
    mapped=$((mapped + 1))
    title="$(sed -n 's/^xwininfo: Window id: [^"]*"\(.*\)"$/\1/p' <<<"$info")"
    x="$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")"
    y="$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")"
    w="$(sed -n 's/.*Width: *//p' <<<"$info")"
    h="$(sed -n 's/.*Height: *//p' <<<"$info")"
    case "$title" in Background*)
      below="$x $y $w $h"
      continue
      ;;
    esac
    if [ -n "$below" ] && awk -v b="$below" -v x="$x" -v y="$y" -v w="$w" -v h="$h" \
      'BEGIN { split(b, r, " "); exit !(x < r[1] + r[3] && r[1] < x + w && y < r[2] + r[4] && r[2] < y + h) }'; then
      echo "the background covers the window \"$title\""
      return 1
    fi
    spread="$(convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage -colorspace Gray \
      -format '%[fx:standard_deviation]' info:)"
    if ! awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }'; then
      echo "the window \"$title\" is blank"
      return 1
    fi
  done
  if [ "$mapped" -lt "$count" ]; then
    echo "$mapped windows of $panel are mapped, not $count"
    return 1
  fi
}

# --- inside the private network namespace: Wine and its server ------------------------
if [ "${VANTREL_WINDOWS_TESTS_INSIDE:-}" = 1 ]; then
  ip link set lo up
  ip route add 224.0.0.0/4 dev lo
  wine="$(find_wine_tool wine64)" || fail "wine64 not found"
  wineserver="$(find_wine_tool wineserver)" || fail "wineserver not found"
  trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT

  echo "test-windows: starting Wine in $WINEPREFIX"
  if ! "$wine" wineboot -i >"$logs/wineboot.log" 2>&1; then
    cat "$logs/wineboot.log" >&2
    fail "Wine cannot start (wineboot failed)"
  fi
  fresh_wine_server
  # Wine's own dialog font, in the prefix's font folder, where this Wine looks for it.
  # Without it Wine stands a math font in for "MS Shell Dlg", whose outsized bounding box
  # pushes the text of every line edit out of its field.
  for font in tahoma.ttf tahomabd.ttf; do
    [ -f "/usr/share/wine/fonts/$font" ] || fail "Wine's font $font is missing (package fonts-wine)"
    cp "/usr/share/wine/fonts/$font" "$WINEPREFIX/drive_c/windows/Fonts/$font"
  done

  # VANTREL_WINDOWS_PROGRAM_ONLY=1 (by hand, on an existing build): only the whole program.
  if [ "${VANTREL_WINDOWS_PROGRAM_ONLY:-}" = 1 ]; then
    program_test
    exit $?
  fi

  # Tell the socket tests that they run in the private network (they check it, too).
  export VANTREL_PRIVATE_NETWORK=1
  status=0
  for exe in "$build"/bin/test_*.exe; do
    name="$(basename "$exe" .exe)"
    log="$logs/$name.log"
    rc=0
    (cd "$build/bin" && timeout 900 "$wine" "$exe") >"$log" 2>&1 || rc=$?
    # Wine's own server going away is no verdict on the tests: once, with a fresh server.
    if [ "$rc" -ne 0 ] && grep -q "^wine client error" "$log"; then
      echo "test-windows: $name: Wine's server failed ($(grep -m1 '^wine client error' "$log")); running it again"
      mv "$log" "$log.wine-failed"
      "$wineserver" -k >/dev/null 2>&1 || true
      rc=0
      (cd "$build/bin" && timeout 900 "$wine" "$exe") >"$log" 2>&1 || rc=$?
    fi
    echo "$rc" >"$logs/$name.rc"
    if [ "$rc" -ne 0 ]; then status=1; fi
  done

  # The Windows half of the parity check; the script compares after the namespace ends.
  (cd "$build/bin" && timeout 300 "$wine" store_parity.exe "Z:${here//\//\\}\\tests\\parity\\fixture" \
    "Z:${build//\//\\}\\parity\\windows") >"$logs/store_parity.log" 2>&1 || status=1

  # The whole program; its own failures end it at once with a message.
  set +e
  (program_test) >"$logs/program.log" 2>&1
  program_rc=$?
  set -e
  if [ "$program_rc" -eq 0 ]; then echo 1 >"$logs/program.rc"; else echo 0 >"$logs/program.rc"; status=1; fi
  exit "$status"
fi

# --- outside: packages, builds, then the run in the namespace ---------------------------
start=$(date +%s)

# fonts-wine: Wine's dialog font (Tahoma), a package Wine only recommends.
packages=(
  cmake make
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
  libz-mingw-w64-dev googletest wine64 fonts-wine nsis
  iproute2 util-linux xvfb xauth x11-utils imagemagick openbox
)
"$here/scripts/setup.sh" "${packages[@]}"
# The Linux half of the parity check is built with the Linux build's own packages.
"$here/scripts/setup.sh"
# The remote page's HTTP library for Windows: the single header of Debian's source package
# (the build's default VANTREL_HTTPLIB_DIR). A mirror that holds no sources costs the page
# only: the build and its tests go on without it.
"$here/scripts/fetch-debian-source.sh" "$build/third_party/cpp-httplib" cpp-httplib httplib.h ||
  echo "test-windows: no source of the HTTP library; the Windows program serves no page" >&2

# The Qt for Windows: cached, unpacked or built (the script says which and how long).
qt_started=$(date +%s)
qt_prefix="$("$here/scripts/build-qt-windows.sh" | tail -1)"
[ -f "$qt_prefix/lib/cmake/Qt6/Qt6Config.cmake" ] || fail "no Qt for Windows"
qt_seconds=$(($(date +%s) - qt_started))

wine="$(find_wine_tool wine64)" || fail "wine64 not found"
# The build draws the sample instruments' pictures under Wine: the prefix is made first,
# so that parallel build steps do not each try to make it.
mkdir -p "$build"
"$wine" wineboot -i >"$build/wineboot-build.log" 2>&1 || { cat "$build/wineboot-build.log" >&2; fail "Wine cannot start"; }

jobs="$(nproc)"
echo "test-windows: cross-building into $build"
cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_BUILD_GUI=ON -DCMAKE_PREFIX_PATH="$qt_prefix" \
  "-DVANTREL_MANUAL_PDF=$here/build/docs/Vantrel Manual.pdf" \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=env;WINEPREFIX=$WINEPREFIX;WINEARCH=win64;WINEDEBUG=-all;WINEDLLOVERRIDES=$WINEDLLOVERRIDES;$wine" \
  >/dev/null
build_started=$(date +%s)
cmake --build "$build" -j"$jobs"
cmake --build "$build" -j"$jobs" --target installer
build_seconds=$(($(date +%s) - build_started))
# The instrument kit as an author for Windows gets it: installed, and the installed example
# built out of tree against it with the same cross compilers and Qt.
echo "test-windows: the example instrument against the installed kit"
rm -rf "$build/kit-install" "$build/kit-example"
cmake --install "$build" --prefix "$build/kit-install" --component instrument-kit >/dev/null
# It draws its picture with the shared Qt of the build's program folder: the libraries
# through the PATH, the plug-ins through a qt.conf beside it.
bin_on_wine="Z:${build//\//\\}\\bin"
mkdir -p "$build/kit-example/Instruments_Example"
printf '[Paths]\nPrefix = Z:%s/bin\nPlugins = .\n' "$build" >"$build/kit-example/Instruments_Example/qt.conf"
cmake -S "$build/kit-install/share/vantrel/examples/instrument" -B "$build/kit-example" \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_PREFIX_PATH=$build/kit-install;$qt_prefix" \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=env;WINEPREFIX=$WINEPREFIX;WINEARCH=win64;WINEDEBUG=-all;WINEDLLOVERRIDES=$WINEDLLOVERRIDES;WINEPATH=$bin_on_wine;$wine" \
  >"$build/kit-example.log" 2>&1 || { cat "$build/kit-example.log" >&2; fail "the example instrument does not configure for Windows"; }
cmake --build "$build/kit-example" -j"$jobs" >>"$build/kit-example.log" 2>&1 ||
  { tail -40 "$build/kit-example.log" >&2; fail "the example instrument does not build for Windows"; }
for f in E@RpmGauge.exe E@RpmGauge.ini RpmGauge.png; do
  [ -f "$build/kit-example/Instruments_Example/$f" ] || fail "the example instrument for Windows lacks $f"
done
echo "test-windows: building the Linux store_parity into $build/linux"
cmake -S "$here" -B "$build/linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_BUILD_GUI=OFF >/dev/null
cmake --build "$build/linux" -j"$jobs" --target store_parity

shopt -s nullglob
tests=("$build"/bin/test_*.exe)
shopt -u nullglob
[ ${#tests[@]} -gt 0 ] || fail "no Windows test program was built"
for exe in "${tests[@]}" "$build/bin/store_parity.exe" "$build/bin/Vantrel.exe"; do
  file "$exe" 2>/dev/null | grep -q "PE32+ executable.*x86-64" || [ "$(head -c 2 "$exe")" = "MZ" ] ||
    fail "$exe is not a Windows executable"
done

rm -rf "$logs" "$build/parity"
mkdir -p "$logs" "$build/parity"
# A Wine server of this prefix that runs outside the namespace would open the sockets there.
if wineserver="$(find_wine_tool wineserver)"; then "$wineserver" -k >/dev/null 2>&1 || true; fi

if unshare -n true 2>/dev/null; then
  unshare_args=(-n)
elif unshare -rn true 2>/dev/null; then
  unshare_args=(-rn)
else
  fail "cannot make a private network namespace (unshare -n needs root or user namespaces)"
fi
inside_rc=0
VANTREL_WINDOWS_TESTS_INSIDE=1 unshare "${unshare_args[@]}" bash "$here/scripts/test-windows.sh" || inside_rc=$?

# Every program must have run under Wine, printed gtest's summary and passed.
total=0
failed=0
for exe in "${tests[@]}"; do
  name="$(basename "$exe" .exe)"
  log="$logs/$name.log"
  rc="$(cat "$logs/$name.rc" 2>/dev/null || echo missing)"
  passed="$(sed -n 's/^\[  PASSED  \] \([0-9][0-9]*\) tests\{0,1\}\..*/\1/p' "$log" 2>/dev/null | tail -1)"
  ran="$(sed -n 's/^\[==========\] \([0-9][0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' "$log" 2>/dev/null | tail -1)"
  problem=""
  if [ "$rc" != 0 ]; then problem="exit status $rc"; fi
  if [ -z "$ran" ] || [ "$ran" -eq 0 ]; then problem="${problem:+$problem, }no tests ran"; fi
  if [ -z "$passed" ] || [ "$passed" != "$ran" ]; then problem="${problem:+$problem, }not all tests passed"; fi
  if grep -q '^\[  SKIPPED \]' "$log" 2>/dev/null; then problem="${problem:+$problem, }tests were skipped"; fi
  if [ -n "$problem" ]; then
    failed=$((failed + 1))
    echo "---- $name: $problem; its output:" >&2
    grep -E '^\[  (FAILED|SKIPPED) \]|Failure|error|wine:' "$log" >&2 || tail -40 "$log" >&2 || true
  else
    echo "test-windows: $name: $passed tests passed"
    total=$((total + passed))
  fi
done
[ "$failed" -eq 0 ] || fail "$failed of ${#tests[@]} Windows test programs failed (logs in $logs)"
[ "$total" -gt 0 ] || fail "no tests ran"
if [ "$(cat "$logs/program.rc" 2>/dev/null)" != 1 ]; then
  tail -30 "$logs/program.log" >&2 || true
  fail "the whole program under Wine (log in $logs/program.log)"
fi
if ! grep -q "store_parity: done" "$logs/store_parity.log" 2>/dev/null; then
  tail -30 "$logs/store_parity.log" >&2 || true
  fail "store_parity under Wine (log in $logs/store_parity.log)"
fi
[ "$inside_rc" -eq 0 ] || fail "the run under Wine ended with status $inside_rc (logs in $logs)"
sed -n 's/^program: /test-windows: program: /p' "$logs/program.log"

# The same store operations on Linux; then the two folders must be the same, byte for byte.
"$build/linux/bin/store_parity" "$here/tests/parity/fixture" "$build/parity/linux" >"$logs/store_parity_linux.log" 2>&1 ||
  fail "store_parity on Linux: $(cat "$logs/store_parity_linux.log")"
grep -q "store_parity: done" "$logs/store_parity.log" || fail "store_parity under Wine: $(cat "$logs/store_parity.log")"
files="$(cd "$build/parity/linux" && find . -type f | wc -l)"
[ "$files" -gt 0 ] || fail "store_parity wrote nothing"
if ! diff -r "$build/parity/linux" "$build/parity/windows" >"$logs/parity.diff" 2>&1; then
  cat "$logs/parity.diff" >&2
  fail "the files written on Windows differ from those written on Linux"
fi

elapsed=$(($(date +%s) - start))
echo "test-windows: PASSED: $total tests in ${#tests[@]} Windows programs under Wine;" \
  "$files files the same on Linux and Windows; the whole program installed, run and" \
  "uninstalled under Wine; ${elapsed}s (Qt ${qt_seconds}s, build ${build_seconds}s)"
