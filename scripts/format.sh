#!/usr/bin/env bash
# Formats every C++ file of the tree with .clang-format, in place:
#   scripts/format.sh
# With --check it changes nothing, names the files that are not formatted and exits
# non-zero when there is one (scripts/check-format.sh, run by CI).
# Uses Debian's clang-format, so that everyone formats alike.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac
"$here/scripts/setup.sh" clang-format
cd "$here"

# The tree's own C++ files: tracked ones in a clone, all of them in an export.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find src tests tools samples fuzz kit -name '*.cpp' -o -name '*.h' | sort)
fi
[ ${#files[@]} -gt 0 ] || { echo "format: no C++ files found" >&2; exit 1; }

if [ "$check" -eq 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 clang-format -i --style=file
  exit 0
fi
# One run over all files; each file that would change is named in its messages.
report="$(printf '%s\0' "${files[@]}" |
  xargs -0 clang-format --dry-run --Werror --style=file 2>&1 >/dev/null || true)"
mapfile -t unformatted < <(printf '%s\n' "$report" |
  sed -n 's/^\(.*\):[0-9][0-9]*:[0-9][0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ ${#unformatted[@]} -eq 0 ] && [ -n "$report" ]; then
  printf '%s\n' "$report" >&2
  echo "check-format: clang-format failed" >&2
  exit 1
fi
if [ ${#unformatted[@]} -gt 0 ]; then
  printf 'check-format: not formatted: %s\n' "${unformatted[@]}" >&2
  echo "check-format: ${#unformatted[@]} of ${#files[@]} files; scripts/format.sh formats them" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
