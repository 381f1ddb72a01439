#!/usr/bin/env bash
# An instrument in a Wayland session (weston's headless back end with Xwayland): it opens
# through XWayland, says so once on standard error, and its window stands where its
# placement file says; without an X display it says that placement is not possible.
#   wayland_weston.sh INSTRUMENT WORK_DIR
set -euo pipefail
instrument="$1"
work="$2"
for tool in weston Xwayland xwininfo; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work/runtime" "$work/app/Quorvane/Dexalune/Panel_W"
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true' EXIT
weston --backend=headless-backend.so --xwayland --socket=wl-test --width=1024 --height=768 \
  --no-config >"$work/weston.log" 2>&1 &
pids+=($!)
display=""
for _ in $(seq 1 300); do
  display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log")
  [ -n "$display" ] && break
  sleep 0.1
done
[ -n "$display" ] || { echo "SKIP: weston did not start with Xwayland here"; cat "$work/weston.log"; exit 77; }

printf '[Position]\r\nMonitor=0\r\nX=120\r\nY=80\r\nIsLocked=False\r\n' \
  >"$work/app/Quorvane/Dexalune/Panel_W/Airspeed1.ini"
run() {
  env -u QT_QPA_PLATFORM APPDATA="$work/app" HOME="$work" WAYLAND_DISPLAY=wl-test \
    XDG_SESSION_TYPE=wayland "$@" "$instrument" 0 W 127.0.0.1 "" 1 true 0 false 1 ""
}
run DISPLAY="$display" >"$work/xwayland.txt" 2>&1 &
pids+=($!)
# Mapped, then framed by the compositor's window manager: looked at until it stands still.
place=""
for _ in $(seq 1 300); do
  place=$(DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep '"Airspeed 1 - W"' | awk '{print $NF}' || true)
  [ "$place" = "+120+80" ] && break
  sleep 0.1
done
[ "$place" = "+120+80" ] || { echo "the window stands at '$place', not +120+80"; cat "$work/xwayland.txt"; exit 1; }
[ "$(grep -c 'Wayland session: opening through XWayland' "$work/xwayland.txt")" = 1 ] ||
  { echo "no single notice:"; cat "$work/xwayland.txt"; exit 1; }

# No X display: said plainly, whatever Qt then manages.
timeout 10 env -u DISPLAY bash -c "$(declare -f run); instrument='$instrument' work='$work' run" \
  >"$work/wayland.txt" 2>&1 || true
grep -q 'Wayland session without an X display: a window cannot place itself here' "$work/wayland.txt" ||
  { echo "no notice without an X display:"; cat "$work/wayland.txt"; exit 1; }
echo "the instrument opens through XWayland where its placement file says"
