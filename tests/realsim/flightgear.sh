#!/usr/bin/env bash
# The link against real FlightGear (Debian's package), headless, in a private network
# namespace that holds only loopback: the c172p flies at 9000 ft with some aileron, so it
# banks and turns. Checks that
#   - the link's feed follows FlightGear's own values (pitch, roll, airspeed, heading,
#     altitude, read by real_sim_probe over a property-server connection of its own);
#   - a FlightGear stopped (SIGSTOP) for 2 s while a link connects never makes that link
#     send an id other than the aircraft's;
# and prints the link's feed delay over the arrival of FlightGear's data.
#   flightgear.sh VANTREL_LINK REAL_SIM_PROBE
# Fails, saying so, when FlightGear is not installed (scripts/setup.sh flightgear dbus).
# VANTREL_REAL_SIM_KEEP=1 keeps FlightGear's and the links' logs.
set -euo pipefail
link="$1"
probe="$2"
fgfs=/usr/games/fgfs

fail() {
  echo "real-sim: $*" >&2
  exit 1
}

[ -x "$fgfs" ] || fail "FlightGear is not installed ($fgfs is missing): './scripts/setup.sh flightgear dbus' installs Debian's package (about 3 GB); this test cannot run without it"
for tool in dbus-run-session xvfb-run unshare ip setsid; do
  command -v "$tool" > /dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done

if [ -z "${VANTREL_REAL_SIM_NETNS:-}" ]; then
  VANTREL_REAL_SIM_NETNS=1 exec unshare -n bash "$0" "$@" ||
    fail "cannot make a private network namespace (needs root or user namespaces)"
fi
ip link set lo up
ip route add 224.0.0.0/4 dev lo
[ "$(ip -o link | grep -vc ': lo:')" = 0 ] || fail "the namespace holds more than loopback"

work="$(mktemp -d)"
group=239.7.7.40
port=5401
fg_session=""
link_pid=""
cleanup() {
  [ -n "$link_pid" ] && kill "$link_pid" 2> /dev/null || true
  if [ -n "$fg_session" ]; then
    pkill -CONT -s "$fg_session" 2> /dev/null || true
    pkill -KILL -s "$fg_session" 2> /dev/null || true
  fi
  if [ -n "${VANTREL_REAL_SIM_KEEP:-}" ]; then
    echo "real-sim: logs kept in $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

export HOME="$work/home"
mkdir -p "$HOME"
start=$SECONDS
setsid dbus-run-session -- xvfb-run -a -s "-screen 0 640x480x24" "$fgfs" \
  --fg-root=/usr/share/games/flightgear --aircraft=c172p --airport=PHNL \
  --in-air --altitude=9000 --vc=100 --heading=90 --prop:/controls/flight/aileron=0.08 \
  --disable-gui --disable-sound --disable-splash-screen --disable-terrasync \
  --disable-real-weather-fetch --disable-ai-models --disable-ai-traffic \
  --disable-random-objects --disable-random-vegetation --disable-random-buildings \
  --disable-clouds --disable-clouds3d --fog-disable --disable-fgcom \
  --prop:/sim/rendering/shaders/quality-level=0 --prop:/sim/rendering/draw-mask/terrain=false \
  --prop:/sim/rendering/draw-mask/models=false --prop:/sim/rendering/draw-mask/aircraft=false \
  --prop:/sim/rendering/draw-mask/clouds=false --geometry=320x240 --max-fps=20 \
  --telnet=socket,bi,20,127.0.0.1,$port,tcp --log-level=warn > "$work/fgfs.log" 2>&1 &
fg_session=$!

fgfs_pid() { pgrep -s "$fg_session" -x fgfs | head -n 1; }

run_link() { # log file
  "$link" flightgear --port "$port" --group "$group" --listen-port 48140 --feed-port 45140 \
    --verbose 2> "$1" &
  link_pid=$!
}
stop_link() {
  kill -TERM "$link_pid" 2> /dev/null || true
  wait "$link_pid" 2> /dev/null || true
  link_pid=""
}

# The first link connects while FlightGear loads: it must wait on that one connection.
run_link "$work/link-loading.log"

answers() {
  local line
  line="$(timeout 3 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port && printf 'get /sim/aircraft\r\n' >&3 &&
    IFS= read -r line <&3 && echo \"\$line\"" 2> /dev/null)" || true
  [[ "$line" == "/sim/aircraft = 'c172p'"* ]]
}
until answers; do
  if ! kill -0 "$fg_session" 2> /dev/null; then
    tail -n 20 "$work/fgfs.log" >&2
    fail "FlightGear ended before it answered"
  fi
  [ $((SECONDS - start)) -lt 240 ] || fail "FlightGear did not answer within 240 s"
  sleep 2
done
echo "real-sim: FlightGear answers after $((SECONDS - start)) s"
sleep 3
stop_link

# A link connects; FlightGear stops for two seconds right then, at several moments.
n=0
for delay in 0 0.05 0.2 0.5; do
  n=$((n + 1))
  run_link "$work/link-stall-$n.log"
  sleep "$delay"
  pid="$(fgfs_pid)"
  kill -STOP "$pid"
  sleep 2
  kill -CONT "$pid"
  # FlightGear catches up on the time it was stopped before it answers again.
  for _ in $(seq 1 30); do
    grep -q ' sent PNL:' "$work/link-stall-$n.log" && break
    sleep 0.5
  done
  sleep 1
  stop_link
done

# The feed against FlightGear's own values.
run_link "$work/link-follow.log"
sleep 2
"$probe" --fg-port "$port" --group "$group" --feed-port 45140 --seconds 20 | tee "$work/probe.txt" ||
  probe_failed=1
stop_link

status=0
for log in "$work"/link-*.log; do
  name="$(basename "$log" .log)"
  ids="$(sed -n 's/.* sent \(PNL:[^ ]*\) to .*/\1/p' "$log" | sort | uniq -c | tr -s ' ' | tr '\n' ',')"
  wrong="$(sed -n 's/.* sent \(PNL:[^ ]*\) to .*/\1/p' "$log" | grep -vx 'PNL:c172p' || true)"
  echo "real-sim: $name sent: ${ids:-nothing}"
  if [ -n "$wrong" ]; then
    echo "real-sim: $name sent a wrong id: $wrong" >&2
    status=1
  fi
  if [ "$name" != link-loading ] && ! grep -q ' sent PNL:c172p to ' "$log"; then
    echo "real-sim: $name never sent the aircraft's id" >&2
    sed 's/^/  /' "$log" | grep -v ' feed ' | tail -n 15 >&2
    status=1
  fi
  connections="$(grep -c 'connected; waiting' "$log" || true)"
  [ "$name" != link-loading ] || echo "real-sim: the link connected $connections time(s) while FlightGear loaded"
done
grep -h 'feed delay' "$work/link-follow.log" | sed 's/^[^ ]* /real-sim: /' || true
[ -z "${probe_failed:-}" ] || { echo "real-sim: the feed does not follow FlightGear" >&2; status=1; }
echo "real-sim: took $((SECONDS - start)) s"
exit $status
