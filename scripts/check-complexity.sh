#!/usr/bin/env bash
# Lists every function of src/ whose cognitive complexity is over 25, the Qt views of
# src/gui/ aside, and fails when there is one. Needs clang-tidy and a build folder
# configured with CMAKE_EXPORT_COMPILE_COMMANDS=ON (first argument; default build).
#   scripts/check-complexity.sh [build-folder] [folder of src/ ...]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh clang-tidy
build=${1:-build}
shift || true
if [[ ! -f $build/compile_commands.json ]]; then
  echo "no $build/compile_commands.json: configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON" >&2
  exit 2
fi
folders=("$@")
[[ ${#folders[@]} -gt 0 ]] || folders=(src)
mapfile -t files < <(git ls-files -- "${folders[@]/%//*.cpp}" | grep -v '^src/gui/' || true)
[[ ${#files[@]} -gt 0 ]] || exit 0
config='{Checks: "-*,readability-function-cognitive-complexity",
  CheckOptions: [{key: readability-function-cognitive-complexity.Threshold, value: 25},
                 {key: readability-function-cognitive-complexity.DescribeBasicIncrements,
                  value: false}]}'
found=$(printf '%s\n' "${files[@]}" |
  xargs -P "$(nproc)" -n 8 clang-tidy -p "$build" --quiet --config="$config" \
    --header-filter='/src/' 2>/dev/null |
  grep -E "warning: function .* has cognitive complexity" | sed "s|^$PWD/||" | sort -u || true)
if [[ -n $found ]]; then
  echo "$found"
  exit 1
fi
