#!/usr/bin/env bash
# Builds every target with the address and undefined-behaviour sanitizers into build-asan/
# (or the folder given as $1) and runs the whole test suite there; further arguments go to
# cmake's configure step, as with build.sh. Any report of either sanitizer fails the test
# (or the build step) that ran into it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-asan}"
[ $# -gt 0 ] && shift
# Undefined behaviour ends the program as a memory error does, with the stack that led to
# it. The build runs sanitized programs too (the sample instruments draw their pictures).
# handle_segv=0: the watchdog's tests end instruments with SIGSEGV on purpose and must see
# them die by it; the sanitizer would catch the signal and end them with a status instead.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:check_initialization_order=1:handle_segv=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
"$here/scripts/test.sh" "$build" -DVANTREL_SANITIZE=ON "$@"
