#!/usr/bin/env bash
# The kit as an author outside gets it: install the build into a fresh prefix, build the
# installed example project out of tree against find_package(VantrelInstrument), put it
# into the installed catalog, add it to a panel with vantrel-panel and start that panel
# with the installed program; the example must run as the panel's instrument with the
# eleven tokens, and end with the panel.
#   example_project.sh BUILD_DIR WORK_DIR [EXTRA_CXX_FLAGS]
set -euo pipefail
build="$1"
work="$2"
flags="${3:-}"
rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

example="$prefix/share/vantrel/examples/instrument"
for f in CMakeLists.txt RpmGauge.cpp E@RpmGauge.ini; do
  [ -f "$example/$f" ] || { echo "not installed: $example/$f"; exit 1; }
done
[ -f "$prefix/lib/cmake/VantrelInstrument/VantrelInstrumentConfig.cmake" ]
[ -f "$prefix/include/vantrel/Instrument.h" ]

# Built from a copy, as an author would, with nothing of the source tree in sight.
cp -r "$example" "$work/src"
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  >"$work/configure.log" || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
catalog="$work/build/Instruments_Example"
for f in E@RpmGauge.exe E@RpmGauge.ini RpmGauge.png; do
  [ -f "$catalog/$f" ] || { echo "not built: $catalog/$f"; exit 1; }
done

# A wrong token is named on standard error, with exit status 2.
set +e
QT_QPA_PLATFORM=offscreen "$catalog/E@RpmGauge.exe" 1 P 127.0.0.1 "" 1 maybe 0 false 1 "" \
  2>"$work/wrong.txt"
rc=$?
set -e
[ "$rc" = 2 ] || { echo "exit status $rc for a wrong token"; exit 1; }
grep -q '^RpmGauge: token 7 (bezels): "maybe" is not "true" or "false"$' "$work/wrong.txt" ||
  { echo "unexpected message:"; cat "$work/wrong.txt"; exit 1; }

# Into the installed catalog, onto a panel, started by the installed program.
cp -r "$catalog" "$prefix/lib/vantrel/"
export APPDATA="$work/appdata" HOME="$work" QT_QPA_PLATFORM=offscreen
mkdir -p "$APPDATA/Quorvane/Dexalune"
"$prefix/bin/vantrel-panel" new Demo >/dev/null
"$prefix/bin/vantrel-panel" add Demo Example E@RpmGauge >"$work/added.txt"
grep -q "RPM Gauge" "$work/added.txt" || { cat "$work/added.txt"; exit 1; }
printf '[Config]\r\nLastPanelUsed=Demo\r\n' >"$APPDATA/Quorvane/Dexalune/vantrel.ini"
"$prefix/bin/vantrel" start >"$work/vantrel.log" 2>&1 &
manager=$!
gauge=""
for _ in $(seq 1 150); do
  gauge=$(pgrep -P "$manager" -f 'E@RpmGauge.exe' || true)
  [ -n "$gauge" ] && break
  sleep 0.1
done
if [ -z "$gauge" ]; then
  kill "$manager" 2>/dev/null || true
  wait "$manager" || true
  echo "the panel did not start the example"; cat "$work/vantrel.log"; exit 1
fi
# It runs with the panel's eleven tokens and stays up.
tr '\0' '\n' <"/proc/$gauge/cmdline" >"$work/cmdline.txt"
[ "$(wc -l <"$work/cmdline.txt")" = 11 ] || { cat "$work/cmdline.txt"; exit 1; }
[ "$(sed -n 3p "$work/cmdline.txt")" = Demo ] || { cat "$work/cmdline.txt"; exit 1; }
sleep 1
kill -0 "$gauge"
# Closing the program stops the panel and ends the example with it.
kill -TERM "$manager"
wait "$manager" || true
for _ in $(seq 1 50); do
  kill -0 "$gauge" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$gauge" 2>/dev/null; then
  kill -KILL "$gauge"
  echo "the example outlived its panel"
  exit 1
fi
echo "example built against the installed kit and run from the catalog in a panel"
