#!/usr/bin/env bash
# Cross-builds Vantrel for 64-bit Windows into build-windows/ (the core, the Windows
# platform, the test programs, the command-line programs, Vantrel.exe, the sample
# instruments, Scrimlay.exe, Popwarden.exe and the installer) against a shared Qt for
# Windows (scripts/build-qt-windows.sh), then runs its CTest tests under Wine inside a
# private network namespace that holds only loopback with a multicast route:
#   - wine_prefix: the build's own Wine prefix readied, and Wine shown to run a program;
#   - test_*: every Windows test program (its main fails a run without tests or with a
#     skipped one; CTest judges its output, not its word alone);
#   - store_parity_linux_windows: the files a fixed set of store operations writes on Linux
#     and on Windows, byte for byte;
#   - kit_example_windows: the example instrument built against the installed kit;
#   - windows_program: the whole program on a virtual display, from silent install to
#     silent uninstall (scripts/windows/program-test.sh).
# The pieces are in scripts/windows/. One test again, on an existing build:
#   scripts/windows/private-network.sh ctest --test-dir build-windows -R windows_program
# Any failure, and any sign that Wine did not run the tests, ends it with a non-zero status.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build-windows"
prefix="$build/wineprefix"
fail() {
  echo "test-windows: FAILED: $*" >&2
  exit 1
}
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

# The build draws the sample instruments' pictures under Wine: the prefix is made first,
# so that parallel build steps do not each try to make it.
wine_run="$here/scripts/windows/wine-run.sh"
mkdir -p "$build"
"$wine_run" "$prefix" wineboot -i >"$build/wineboot-build.log" 2>&1 ||
  { cat "$build/wineboot-build.log" >&2; fail "Wine cannot start"; }

jobs="$(nproc)"
echo "test-windows: cross-building into $build"
cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_BUILD_GUI=ON -DCMAKE_PREFIX_PATH="$qt_prefix" \
  "-DVANTREL_MANUAL_PDF=$here/build/docs/Vantrel Manual.pdf" \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$wine_run;$prefix" -DVANTREL_WINE_PREFIX="$prefix" \
  -DVANTREL_LINUX_STORE_PARITY="$build/linux/bin/store_parity" >/dev/null
build_started=$(date +%s)
cmake --build "$build" -j"$jobs"
cmake --build "$build" -j"$jobs" --target installer
build_seconds=$(($(date +%s) - build_started))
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

rm -rf "$build/logs" "$build/parity"
# A Wine server of this prefix that runs outside the namespace would open the sockets there.
"$here/scripts/windows/wine-prefix.sh" "$prefix" --end
tests_started=$(date +%s)
"$here/scripts/windows/private-network.sh" \
  ctest --test-dir "$build" --output-on-failure --no-tests=error ||
  fail "the tests under Wine (logs in $build/logs and $build/Testing/Temporary/LastTest.log)"
"$here/scripts/windows/wine-prefix.sh" "$prefix" --end

now=$(date +%s)
echo "test-windows: PASSED: ${#tests[@]} Windows test programs, the store's files, the kit" \
  "and the whole program under Wine; $((now - start))s (Qt ${qt_seconds}s," \
  "build ${build_seconds}s, tests $((now - tests_started))s)"
