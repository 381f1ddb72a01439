#!/usr/bin/env bash
# fetch-debian-source.sh DEST SOURCE-PACKAGE FILE...
# Unpacks a Debian source package (its patches applied) and copies the named files of it
# into DEST, with a stamp naming the version. The cross build takes libraries that Debian
# ships only compiled for Linux from their sources this way (the single-header HTTP
# library, the QR code generator). The version is the one the Linux build has installed
# when the archive still holds it, else the archive's.
#
# apt runs with source lists, index lists and caches of its own under a temporary folder:
# the system's apt configuration and its lists are left as they are. The deb-src lines are
# the system's own Debian lines with "deb" turned into "deb-src".
set -euo pipefail
[ $# -ge 3 ] || {
  echo "usage: $0 DEST SOURCE-PACKAGE FILE..." >&2
  exit 2
}
dest="$1"
source_package="$2"
shift 2

fail() {
  echo "fetch-debian-source: $*" >&2
  exit 1
}

# The installed version of the binary package built from this source, if any.
installed=""
while read -r status version src; do
  [ "$status" = "installed" ] && [ "${src%% *}" = "$source_package" ] && installed="$version"
done < <(dpkg-query -W -f='${db:Status-Status} ${Version} ${source:Package}\n' 2>/dev/null || true)

stamp="$dest/.source-version"
if [ -f "$stamp" ] && { [ -z "$installed" ] || [ "$(cat "$stamp")" = "$installed" ]; }; then
  missing=0
  for f in "$@"; do [ -f "$dest/$(basename "$f")" ] || missing=1; done
  [ "$missing" = 0 ] && exit 0
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/parts" "$work/src"
: >"$work/sources.list"
# One-line sources, then deb822 ones: only Debian's own archive (a third-party source may
# publish no sources at all).
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' "$f" >>"$work/sources.list"
done
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  grep -q '^URIs:.*debian' "$f" || continue
  sed 's/^Types: deb$/Types: deb-src/' "$f" >"$work/parts/$(basename "$f")"
done
apt_opts=(
  -o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=$work/parts"
  -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache"
  -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
)
# A suite that publishes no sources only warns; the source look-up below is the verdict.
apt-get "${apt_opts[@]}" update -qq >"$work/update.log" 2>&1 || cat "$work/update.log" >&2

got=""
for wanted in ${installed:+"$source_package=$installed"} "$source_package"; do
  if (cd "$work/src" && apt-get "${apt_opts[@]}" source -qq --download-only "$wanted") \
    >"$work/source.log" 2>&1; then
    got="$wanted"
    break
  fi
done
[ -n "$got" ] || {
  cat "$work/source.log" >&2
  fail "the source package $source_package cannot be had from Debian's archive"
}
dscs=("$work"/src/*.dsc)
dsc="${dscs[0]}"
[ -f "$dsc" ] || fail "apt fetched no description of $source_package"
(cd "$work/src" && dpkg-source -q -x "$dsc" unpacked) >"$work/unpack.log" 2>&1 || {
  cat "$work/unpack.log" >&2
  fail "the source package $source_package cannot be unpacked"
}
version="$(sed -n 's/^Version: //p' "$dsc" | head -1)"

mkdir -p "$dest"
for f in "$@"; do
  [ -f "$work/src/unpacked/$f" ] || fail "$source_package $version has no $f"
  cp "$work/src/unpacked/$f" "$dest/"
done
echo "$version" >"$stamp"
echo "fetch-debian-source: $source_package $version: $* in $dest" >&2
