#!/usr/bin/env bash
# The background stays below every instrument of its panel under a window manager
# (openbox on a virtual X screen): instruments started before it, after it, and the
# background clicked (activated) by the user. What is checked is what a user sees: the
# colour on the screen at each instrument's middle, and the window manager's stacking.
#   stacking_openbox.sh BIN_DIR WORK_DIR
set -euo pipefail
bin="$1"
work="$2"
for tool in Xvfb openbox xdotool import convert xprop; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

# A display of its own.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "openbox did not start"; exit 1; }

export APPDATA="$work/appdata" HOME="$work" QT_QPA_PLATFORM=xcb
panel="$APPDATA/Quorvane/Dexalune/Panel_Stack"
mkdir -p "$panel"
# A lime background over the whole screen: lime anywhere an instrument should be is a fault.
printf '[Settings]\r\nType=0\r\nColor=clLime\r\nWidth=800\r\nHeight=600\r\nShowFrame=0\r\nSizeType=0\r\n[Position]\r\nTop=0\r\nLeft=0\r\n' >"$panel/Scrimlay.ini"
place() { printf '[Position]\r\nMonitor=0\r\nX=%s\r\nY=%s\r\nIsLocked=False\r\n[Size]\r\nScaleSize=0.5\r\n' "$2" "$3" >"$panel/$1"; }
place Airspeed1.ini 50 50
place Altimeter1.ini 450 50
place Heading1.ini 250 350
# The eleven tokens the panel gives, no feed.
start() {
  "$1" 0 Stack 224.11.5.62 "" 1 true 0 false 1 224.11.5.62 >>"$work/programs.log" 2>&1 &
  pids+=($!)
}

# Two instruments first, then the background (the order that covered instruments), then
# one more instrument.
start "$bin/Instruments_Brantic/P@Airspeed.exe"
start "$bin/Instruments_Brantic/P@Altimeter.exe"
sleep 2
start "$bin/Scrimlay.exe"
sleep 2
start "$bin/Instruments_Brantic/N@Heading.exe"
sleep 3

colourAt() { convert "$work/screen.png" -format "%[pixel:p{$1,$2}]" info:; }
check() {
  local when="$1" name="$2" bad=0 x y c
  import -window root "$work/screen.png"
  for at in "110,110" "510,110" "310,410"; do
    x=${at%,*}
    y=${at#*,}
    c=$(colourAt "$x" "$y")
    # The background's own colour where an instrument should be.
    if [ "$c" = "lime" ] || [ "$c" = "srgb(0,255,0)" ]; then
      echo "$when: the background covers the instrument at $x,$y"
      bad=1
    fi
  done
  # Openbox lists the stacking bottom first: the background must come before every instrument.
  local stacking first
  stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
  first=$(echo "$stacking" | awk '{print $1}')
  if ! xprop -id "$first" WM_NAME | grep -q 'Background - Stack'; then
    echo "$when: the background is not the lowest window: $(xprop -id "$first" WM_NAME)"
    bad=1
  fi
  [ "$bad" = 0 ] || { cp "$work/screen.png" "$work/failed-$name.png"; exit 1; }
}
check "after the start" start
# The user clicks the background: openbox activates it, and it must stay below.
background=$(xdotool search --name 'Background - Stack' | head -n1)
xdotool mousemove 700 550 click 1
xdotool windowactivate --sync "$background" 2>/dev/null || xdotool windowactivate "$background" || true
sleep 1
check "after the background was clicked" clicked
echo "the background stays below every instrument under openbox"
