#!/usr/bin/env bash
# Sourced by program-test.sh: the waits and looks of the whole-program run under Wine.
# Needs $build, $logs, $wine and fail().
# shellcheck disable=SC2154  # those are set by the script that sources this one

# succeeds_within SECONDS COMMAND...: runs COMMAND twice a second until it succeeds; false
# when it has not within SECONDS.
succeeds_within() {
  local tries=$(($1 * 2))
  shift
  while ! "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.5
  done
}

# wait_for SECONDS WHAT COMMAND...: as succeeds_within, and the run fails when it does not.
wait_for() {
  local limit="$1" what="$2"
  shift 2
  succeeds_within "$limit" "$@" || fail "waited ${limit}s for $what"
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
# shellcheck disable=SC2001  # one bracket expression; ${//} would need a pass per character
re_escape() { sed 's/[][\\.*^$+?(){}|]/\\&/g' <<<"$1"; }
expect_panel() {
  local panel="$1" app="$2" cfg="$3" port path checked rest want group
  group='224\.11\.5\.62'
  # Background: port 0, the group in place of the local address, size 0, instance 1.
  want="$(re_escape "$app\\Scrimlay.exe")\|0\|$(re_escape "$panel")\|$group\|[0-9]+\|0\|(true|false)\|[^|]*\|(true|false)\|1\|$group"
  while IFS=, read -r _ port path checked rest; do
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
