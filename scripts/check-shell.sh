#!/usr/bin/env bash
# Fails, naming the findings, when a shell script of scripts/ or .ci/ has a finding of
# Debian's shellcheck (installed by setup.sh). Run by CI.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh" shellcheck
cd "$here"

mapfile -t files < <(find scripts scripts/windows .ci -maxdepth 1 -type f \( -name '*.sh' -o -name run \) | sort)
[ ${#files[@]} -gt 0 ] || { echo "check-shell: no scripts found" >&2; exit 1; }

# Findings a script still has, by file, until it is reworked; everything else is checked.
declare -A known=()
failed=0
for f in "${files[@]}"; do
  args=(--shell=bash --external-sources)
  [ -n "${known[$f]:-}" ] && args+=(--exclude="${known[$f]}")
  shellcheck "${args[@]}" "$f" || failed=1
done
if [ "$failed" -ne 0 ]; then
  echo "check-shell: shellcheck found the problems above" >&2
  exit 1
fi
echo "check-shell: ${#files[@]} scripts clean"
