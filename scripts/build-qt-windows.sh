#!/usr/bin/env bash
# Makes the Qt for 64-bit Windows that the Windows build of the Qt programs links, as shared
# libraries (one copy of Qt beside all the programs that use it), and prints the folder to
# give CMake as its prefix (the last line of standard output).
#
# Qt is Debian's qtbase source (the version of the installed qt6-base-dev, whose moc, rcc
# and uic are the host tools), cross-built with Debian's mingw-w64 compilers with the
# options below. The result is kept in a cache folder outside the build tree, named after
# the version and a hash of the options:
#   ${VANTREL_QT_CACHE:-${XDG_CACHE_HOME:-~/.cache}/vantrel}/qt-<version>-<hash>/install
# Where it comes from, fastest first:
#   1. that cache folder, when a complete build is already there;
#   2. a finished build in ../shared/qt-windows/ beside the checkout, when its BUILD.txt
#      names the same version and options and its toolchain is the same (seconds);
#   3. a build from source: Debian's source package from ../shared/qt-windows/, or else
#      from `apt-get source` (a deb-src line for the installed suite is added when none is
#      there). About 3000 processor seconds: 27 minutes on two idle cores, up to 50 when busy.
# It says which of these it used. --from-source skips 2.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# ../shared beside the checkout (a worktree one level further down looks one level higher).
shared="${VANTREL_QT_SHARED:-}"
if [ -z "$shared" ]; then
  for candidate in "$here/../shared/qt-windows" "$here/../../shared/qt-windows"; do
    if [ -d "$candidate" ]; then shared="$(cd "$candidate" && pwd)"; break; fi
  done
fi
shared="${shared:-$here/../shared/qt-windows}"

say() { echo "build-qt-windows: $*" >&2; }
fail() { say "FAILED: $*"; exit 1; }

from_source=0
[ "${1:-}" = "--from-source" ] && from_source=1

"$here/scripts/setup.sh" qt6-base-dev g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev \
  binutils-mingw-w64-x86-64 cmake

# The host tools and the target libraries must be the same Qt version.
host_version="$(dpkg-query -W -f='${Version}' qt6-base-dev)"   # 6.4.2+dfsg-10
version="${host_version%%+*}"
version="${version%%-*}"

toolchain="$here/cmake/qt-mingw-w64-x86_64.cmake"
options=(
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  -DFEATURE_sql=OFF -DFEATURE_opengl=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_tabletevent=OFF
  # A shared build turns dynamic GL on by default, which the platform plug-in cannot
  # build with OpenGL off.
  -DFEATURE_dynamicgl=OFF
)
toolchain_lines() { grep -v '^[[:space:]]*#' "$1" | sed '/^[[:space:]]*$/d'; }
key="$( { echo "$host_version"; printf '%s\n' "${options[@]}"; toolchain_lines "$toolchain"; } |
  sha256sum | cut -c1-12)"
cache_root="${VANTREL_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vantrel}"
cache="$cache_root/qt-$version-$key"
prefix="$cache/install"

complete() {
  [ -f "$cache/complete" ] && [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ] &&
    [ -f "$prefix/bin/Qt6Widgets.dll" ] && [ -f "$prefix/plugins/platforms/qwindows.dll" ]
}

if complete; then
  say "using the cached Qt $version in $cache ($(cat "$cache/complete"))"
  echo "$prefix"
  exit 0
fi

# The finished build beside the checkout counts only when it was made the same way.
shared_matches() {
  local archive="$shared/qt-$version-mingw-shared.tgz" notes="$shared/BUILD.txt" o
  [ -f "$archive" ] && [ -f "$notes" ] && [ -f "$shared/mingw-toolchain.cmake" ] || return 1
  grep -q "qt6-base $host_version" "$notes" || return 1
  for o in "${options[@]}"; do grep -q -- "$o" "$notes" || return 1; done
  [ "$(toolchain_lines "$shared/mingw-toolchain.cmake")" = "$(toolchain_lines "$toolchain")" ]
}

mkdir -p "$cache_root"
work="$(mktemp -d "$cache_root/.qt-$version-$key.XXXXXX")"
trap 'rm -rf "$work"' EXIT

if [ "$from_source" = 0 ] && shared_matches; then
  say "unpacking the finished build $shared/qt-$version-mingw-shared.tgz"
  tar -xzf "$shared/qt-$version-mingw-shared.tgz" -C "$work"
  [ -f "$work/install/bin/Qt6Widgets.dll" ] || fail "the archive holds no install/ folder"
  how="unpacked from $shared/qt-$version-mingw-shared.tgz"
else
  "$here/scripts/setup.sh" dpkg-dev ninja-build perl xz-utils
  started=$(date +%s)
  src_pkgs="$work/source"
  mkdir -p "$src_pkgs"
  dsc="$shared/qt6-base_$host_version.dsc"
  if [ -f "$dsc" ]; then
    say "building Qt $version from source: $dsc"
    dpkg-source --no-check -x "$dsc" "$src_pkgs/qtbase" >&2
    origin="$dsc"
  else
    say "building Qt $version from source: apt-get source qt6-base=$host_version"
    if ! grep -rqsE '^[[:space:]]*deb-src|^Types:.*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
      suite="$(. /etc/os-release && echo "$VERSION_CODENAME")"
      sudo=""
      [ "$(id -u)" -ne 0 ] && sudo="sudo"
      say "adding a deb-src line for $suite"
      signed=""
      keyring=/usr/share/keyrings/debian-archive-keyring.gpg
      # The deb lines name their keyring; a deb-src line for the same archive must, too.
      [ -f "$keyring" ] && signed="[signed-by=$keyring] "
      echo "deb-src ${signed}http://deb.debian.org/debian $suite main" |
        $sudo tee /etc/apt/sources.list.d/vantrel-deb-src.list >/dev/null
      $sudo apt-get update -qq >&2
    fi
    (cd "$src_pkgs" && apt-get source -qq "qt6-base=$host_version" >&2)
    mv "$src_pkgs"/qt6-base-*/ "$src_pkgs/qtbase"
    origin="apt-get source qt6-base=$host_version"
  fi
  # Debian keeps the host Qt's CMake files under the multiarch folder, not QT_HOST_PATH/lib.
  host_info="$(dpkg -L qt6-base-dev | grep '/Qt6HostInfo/Qt6HostInfoConfig\.cmake$' | head -1)"
  [ -n "$host_info" ] || fail "qt6-base-dev has no Qt6HostInfoConfig.cmake"
  cmake -G Ninja -S "$src_pkgs/qtbase" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$(dirname "$(dirname "$host_info")")" \
    "${options[@]}" -DCMAKE_INSTALL_PREFIX="$work/install" >"$work/configure.log" 2>&1 ||
    { tail -40 "$work/configure.log" >&2; fail "Qt's configure step (log above)"; }
  cmake --build "$work/build" -j"$(nproc)" >&2
  cmake --install "$work/build" >/dev/null
  rm -rf "$work/build" "$src_pkgs"
  how="built from $origin in $(( $(date +%s) - started ))s"
fi

# A complete folder appears in one step, so a run that was cut short leaves no half cache.
rm -rf "$cache"
mkdir -p "$cache"
mv "$work/install" "$prefix"
echo "$how" >"$cache/complete"
complete || fail "the Qt in $cache is not complete"
say "Qt $version for Windows: $how; cached in $cache"
echo "$prefix"
