#!/usr/bin/env bash
# kit-example.sh SOURCE BUILD PREFIX QT: the instrument kit as an author for Windows gets it:
# installed from BUILD, and the installed example built out of tree against it with the same
# cross compilers and the Qt for Windows in QT; its picture is drawn under Wine (prefix PREFIX).
set -euo pipefail
here="$1" build="$2" prefix="$3" qt_prefix="$4"
fail() { echo "kit-example: FAILED: $*" >&2; exit 1; }
rm -rf "$build/kit-install" "$build/kit-example"
cmake --install "$build" --prefix "$build/kit-install" --component instrument-kit >/dev/null
# It draws its picture with the shared Qt of the build's program folder: the libraries
# through the PATH, the plug-ins through a qt.conf beside it.
bin_on_wine="Z:${build//\//\\}\\bin"
mkdir -p "$build/kit-example/Instruments_Example"
printf '[Paths]\nPrefix = Z:%s/bin\nPlugins = .\n' "$build" >"$build/kit-example/Instruments_Example/qt.conf"
log="$build/kit-example.log"
cmake -S "$build/kit-install/share/vantrel/examples/instrument" -B "$build/kit-example" \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_PREFIX_PATH=$build/kit-install;$qt_prefix" \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=env;WINEPATH=$bin_on_wine;$here/scripts/windows/wine-run.sh;$prefix" \
  >"$log" 2>&1 || { cat "$log" >&2; fail "the example instrument does not configure for Windows"; }
cmake --build "$build/kit-example" -j"$(nproc)" >>"$log" 2>&1 ||
  { tail -40 "$log" >&2; fail "the example instrument does not build for Windows"; }
for f in E@RpmGauge.exe E@RpmGauge.ini RpmGauge.png; do
  [ -f "$build/kit-example/Instruments_Example/$f" ] || fail "the example instrument for Windows lacks $f"
done
echo "kit-example: the example instrument built for Windows against the installed kit"
