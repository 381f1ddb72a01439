#!/usr/bin/env bash
# program-test.sh BUILD PREFIX: the whole program under Wine (prefix PREFIX) on a virtual X
# display with a window manager, from the installer in BUILD: silent install with /LOGIN, the
# command-line programs, the main window (no Maximize offered), `Vantrel.exe start` on the
# demo panels, a switch by datagram, PNL:Kill, a panel named outside the ANSI code page
# across a restart, look-alike separators, the sizes of the installed program and the
# installer, silent uninstall. Screenshots go to BUILD/screenshots/, logs to BUILD/logs/.
# Run by CTest inside the private network namespace; every wait is bounded and a failure
# ends it with the reason.
set -euo pipefail
build="$(cd "$1" && pwd)"
# shellcheck source=scripts/windows/wine-env.sh
. "$(dirname "$0")/wine-env.sh" "$2"
# shellcheck source=scripts/windows/program-checks.sh
. "$(dirname "$0")/program-checks.sh"
logs="$build/logs"
fail() {
  echo "program: FAILED: $*" >&2
  exit 1
}
mkdir -p "$logs"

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
    if [ ! -f "$data/Panel_$name/$name.cfg" ] || [ -e "$data/Panel_a" ]; then
      fail "the look-alike slash in \"$name\" became a separator: $(ls "$data")"
    fi
    out="$(cd "$instdir" && timeout 60 "$wine" vantrel-panel.exe delete "$name" 2>&1)" ||
      fail "vantrel-panel.exe delete \"$name\": $out"
  done
}

run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
# Names outside ASCII pass between this script and Wine as UTF-8.
export LC_ALL=C.UTF-8
setups=("$build"/Vantrel-*-setup.exe)
setup="${setups[0]}"
[ -f "$setup" ] || fail "no installer was built"
shots="$build/screenshots"
rm -rf "$shots"
mkdir -p "$shots"

# A virtual display and a window manager, as a user's desktop has: it keeps Wine's windows
# in the stacking order their states ask for, and shows what a background above an
# instrument looks like. A window manager that found no display although the display had
# answered was seen once on a busy machine; both are then made anew on the next free
# number, three times at most.
start_display() {
  local attempt n
  for attempt in 1 2 3; do
    for n in $(seq 90 140); do
      [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
    done
    Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >>"$logs/xvfb.log" 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    if succeeds_within 15 xdpyinfo; then
      openbox --sm-disable >>"$logs/openbox.log" 2>&1 &
      openbox_pid=$!
      succeeds_within 15 window_manager_running && return 0
    fi
    echo "program: display :$n or its window manager did not come up (attempt $attempt)" >&2
    kill "${openbox_pid:-}" "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  done
  fail "waited three times for a virtual display and its window manager"
}
trap 'kill "${openbox_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true' EXIT
start_display
# A desktop process left by wineboot or the tests may have no display, and would keep
# every window of the program off this one: a fresh server starts its desktop here.
fresh_wine_server || fail "Wine cannot start its services"

users="$WINEPREFIX/drive_c/users"
winuser=""
for d in "$users"/*/; do
  d="$(basename "$d")"
  if [ "$d" != Public ]; then winuser="$d"; break; fi
done
[ -n "$winuser" ] || fail "Wine made no user profile"
roaming="$users/$winuser/AppData/Roaming"
instdir="$users/$winuser/AppData/Local/Programs/Vantrel"
instwin="C:\\users\\$winuser\\AppData\\Local\\Programs\\Vantrel"
data="$roaming/Quorvane/Dexalune"
rm -rf "$instdir" "$roaming/Quorvane"

echo "program: the command-line programs from the build"
out="$(timeout 60 "$wine" "$build/bin/vantrel-send.exe" --help 2>&1)" || fail "vantrel-send.exe --help: $out"
grep -q "PNL:" <<<"$out" || fail "vantrel-send.exe --help printed no examples: $out"

echo "program: silent install of $(basename "$setup")"
timeout 300 "$wine" "$setup" /S /LOGIN >"$logs/install.log" 2>&1 || fail "the installer failed (status $?)"
for f in Vantrel.exe vantrel-panel.exe vantrel-send.exe Scrimlay.exe Popwarden.exe Uninstall.exe \
  Instruments_Brantic/P@Airspeed.exe Instruments_Brantic/P@Airspeed.ini Instruments_Brantic/Airspeed.png \
  Instruments_Halvery/M@Clock.exe; do
  [ -f "$instdir/$f" ] || fail "the installer left out $f"
done
[ -f "$data/vantrel.ini" ] || fail "the installer did not offer the demo panels"
[ -f "$data/Panel_B737/B737.cfg" ] || fail "the installer did not offer the demo panels"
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
grep -q "^B737" <<<"$out" || fail "vantrel-panel.exe list: $out"
grep -q "^C172 Skyhawk" <<<"$out" || fail "vantrel-panel.exe list: $out"
out="$(cd "$instdir" && timeout 60 "$wine" vantrel-panel.exe show B737 2>&1)" || fail "vantrel-panel.exe show: $out"
[ "$(grep -c 'Instruments_Halvery' <<<"$out")" = 3 ] || fail "vantrel-panel.exe show B737: $out"
out="$(cd "$instdir" && timeout 60 "$wine" vantrel-panel.exe export B737 'C:\users\Public\Trainer.vnx' 2>&1)" ||
  fail "vantrel-panel.exe export: $out"
out="$(cd "$instdir" && timeout 60 "$wine" vantrel-panel.exe import 'C:\users\Public\Trainer.vnx' 2>&1)" ||
  fail "vantrel-panel.exe import: $out"
[ -f "$data/Panel_Trainer/Trainer.cfg" ] || fail "vantrel-panel.exe import made no panel Trainer: $out"
rm -rf "$data/Panel_Trainer"

echo "program: the main window with the demo's last panel"
(cd "$instdir" && exec timeout 120 "$wine" "$instwin\\Vantrel.exe") >"$logs/vantrel-window.log" 2>&1 &
vantrel_pid=$!
wait_for 60 "the main window" window_named "C172 Skyhawk - Vantrel"
sleep 2
screenshot "$shots/main-window.png"
# The window manager draws the frame under Wine: it must offer no Maximize.
id="$(xwininfo -root -tree | grep -F '"C172 Skyhawk - Vantrel"' | awk 'NR == 1 {print $1}')"
actions="$(xprop -id "$id" _NET_WM_ALLOWED_ACTIONS 2>&1 || true)"
echo "$actions" >"$logs/main-window-actions.txt"
case "$actions" in
  *MAXIMIZE*) fail "the main window offers Maximize: $actions" ;;
  *_NET_WM_ACTION_CLOSE*) ;;
  *) fail "the window manager says nothing of the main window's actions: $actions" ;;
esac
# The window asks for no Maximize itself: its Motif hints name functions (flag 1) and leave
# out maximize (function 16) and resize (function 2).
motif="$(xprop -id "$id" _MOTIF_WM_HINTS 2>&1 || true)"
echo "$motif" >>"$logs/main-window-actions.txt"
[[ "$motif" =~ =\ (0x[0-9a-f]+),\ (0x[0-9a-f]+), ]] ||
  fail "the main window has no Motif hints: $motif"
flags=$((BASH_REMATCH[1])) functions=$((BASH_REMATCH[2]))
if ! (((flags & 1) && !(functions & 1) && !(functions & 16) && !(functions & 2))); then
  fail "the main window's Motif hints allow Maximize or resizing: $motif"
fi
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
[ -f "$data/vantrel.ini" ] || fail "the uninstaller touched the data folder"
[ -f "$data/Panel_B737/B737.cfg" ] || fail "the uninstaller touched the data folder"
echo "program: PASSED"
