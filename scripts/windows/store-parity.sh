#!/usr/bin/env bash
# store-parity.sh FIXTURE BUILD PREFIX LINUX_PROGRAM: the fixed set of store operations of
# store_parity, once by BUILD's store_parity.exe under Wine (prefix PREFIX) and once by
# LINUX_PROGRAM, each on its own copy of FIXTURE: the files they write must be the same,
# byte for byte. Both folders and the logs are kept in BUILD/parity/.
set -euo pipefail
fixture="$1" build="$2" prefix="$3" linux="$4"
out="$build/parity"
fail() { echo "store-parity: FAILED: $*" >&2; exit 1; }
[ -x "$linux" ] || fail "no store_parity for Linux at $linux" \
  "(test-windows.sh builds it: cmake --build build-windows/linux --target store_parity)"
rm -rf "$out"
mkdir -p "$out"
on_wine() { local p="Z:$1"; echo "${p//\//\\}"; }

(cd "$build/bin" && timeout 300 "$(dirname "$0")/wine-run.sh" "$prefix" store_parity.exe \
  "$(on_wine "$fixture")" "$(on_wine "$out/windows")") >"$out/windows.log" 2>&1 ||
  { cat "$out/windows.log" >&2; fail "store_parity under Wine"; }
grep -q "store_parity: done" "$out/windows.log" ||
  { cat "$out/windows.log" >&2; fail "store_parity under Wine did not finish"; }
"$linux" "$fixture" "$out/linux" >"$out/linux.log" 2>&1 ||
  { cat "$out/linux.log" >&2; fail "store_parity on Linux"; }
files="$(cd "$out/linux" && find . -type f | wc -l)"
[ "$files" -gt 0 ] || fail "store_parity wrote nothing"
diff -r "$out/linux" "$out/windows" ||
  fail "the files written on Windows differ from those written on Linux"
echo "store-parity: $files files the same on Linux and Windows"
