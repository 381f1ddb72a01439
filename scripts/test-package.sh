#!/usr/bin/env bash
# The Debian package as a user meets it, on a fresh Debian 12 root made with debootstrap:
# `apt-get install ./vantrel_<version>_amd64.deb` pulls what it needs, `vantrel-panel
# --version` runs, the program starts (Qt's offscreen platform) on the demo data and runs
# the panel "C172 Skyhawk" with its instruments and background, PNL:Kill ends it with what
# it started, and `apt-get purge vantrel` leaves no file of the package behind.
#
#   scripts/test-package.sh [BUILD_DIR]     (as root; default build/)
#
# The package is made with cpack from BUILD_DIR. The bare root is made once and kept as a
# tarball ($VANTREL_ROOT_CACHE, default ~/.cache/vantrel/bookworm-minbase.tar); each run
# unpacks it afresh into BUILD_DIR/package-root. The root reaches the package mirror the way
# this machine does (its resolv.conf and apt configuration). The program runs inside a
# private network namespace that holds only loopback. Every wait is bounded.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
say() { echo "test-package: $*" >&2; }
fail() {
  say "FAILED: $*"
  exit 1
}
# Every mount below a folder goes before its files do; rm never leaves the folder's own file
# system, so a mount that is still there (a bound /dev) is never emptied.
remove_tree() {
  local top="$1" at
  for _ in 1 2 3; do
    awk -v r="$top" '$5 == r || index($5, r "/") == 1 { print $5 }' /proc/self/mountinfo |
      sort -r | while read -r at; do umount -l "$at" 2>/dev/null || true; done
  done
  if awk -v r="$top" '$5 == r || index($5, r "/") == 1' /proc/self/mountinfo | grep -q .; then
    fail "cannot unmount everything below $top"
  fi
  rm -rf --one-file-system "$top"
}

if [ "$(id -u)" -ne 0 ]; then
  exec sudo -E "$0" "$@"
fi
# Mounts made below (proc, dev) vanish with this mount namespace, whatever happens.
if [ -z "${VANTREL_PACKAGE_NS:-}" ]; then
  VANTREL_PACKAGE_NS=1 exec unshare -m --propagation private "$0" "$build"
fi

"$here/scripts/setup.sh" debootstrap dpkg-dev help2man

say "making the package"
rm -f "$build"/vantrel_*.deb
(cd "$build" && cpack -G DEB --config CPackConfig.cmake >"$build/cpack.log" 2>&1) ||
  fail "cpack (see $build/cpack.log)"
deb=$(find "$build" -maxdepth 1 -name 'vantrel_*_amd64.deb' | sort | head -n1)
[ -n "$deb" ] || fail "no vantrel_*_amd64.deb in $build"
say "$(basename "$deb"): $(du -k "$deb" | cut -f1) KB; $(dpkg-deb -f "$deb" Depends)"
version=$(dpkg-deb -f "$deb" Version)

cache="${VANTREL_ROOT_CACHE:-$HOME/.cache/vantrel/bookworm-minbase.tar}"
if [ ! -s "$cache" ]; then
  say "making a bare Debian 12 root (once; about two minutes)"
  mkdir -p "$(dirname "$cache")"
  fresh="$build/package-bootstrap"
  remove_tree "$fresh"
  timeout 900 debootstrap --variant=minbase bookworm "$fresh" >"$build/debootstrap.log" 2>&1 ||
    fail "debootstrap (see $build/debootstrap.log)"
  tar -C "$fresh" -cf "$cache.tmp" .
  mv "$cache.tmp" "$cache"
  remove_tree "$fresh"
fi

root="$build/package-root"
remove_tree "$root"
mkdir -p "$root"
tar -C "$root" -xf "$cache"
# The mirror, as this machine reaches it.
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp -a /etc/apt/apt.conf.d/. "$root/etc/apt/apt.conf.d/" 2>/dev/null || true
if ls /etc/apt/sources.list.d/*.sources >/dev/null 2>&1; then
  cp /etc/apt/sources.list.d/*.sources "$root/etc/apt/sources.list.d/"
  rm -f "$root/etc/apt/sources.list"
fi
[ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$root/etc/apt/sources.list"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }

# What a bare root holds, to compare with after the purge.
find_names() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./dev -o -path ./tmp \) -prune -o \
    -iname '*vantrel*' -print) | sort
}

cp "$deb" "$root/tmp/"
say "apt-get install ./$(basename "$deb")"
in_root sh -c "apt-get update -qq && cd /tmp && timeout 600 apt-get install -y -qq ./$(basename "$deb")" \
  >"$build/package-install.log" 2>&1 || fail "apt-get install (see $build/package-install.log)"
in_root dpkg -L vantrel >"$build/package-files.txt"

out=$(in_root vantrel-panel --version) || fail "vantrel-panel --version"
[ "$out" = "vantrel-panel $version" ] || fail "vantrel-panel --version said '$out'"
say "vantrel-panel --version: $out"
for page in vantrel vantrel-panel vantrel-send vantrel-link; do
  [ -s "$root/usr/share/man/man1/$page.1.gz" ] || fail "no manual page for $page"
done
for f in "usr/lib/vantrel/Vantrel Manual.pdf" usr/share/doc/vantrel/copyright \
  usr/share/applications/vantrel.desktop; do
  [ -s "$root/$f" ] || fail "no /$f"
done
[ "$(in_root readlink /usr/bin/vantrel)" = "../lib/vantrel/vantrel" ] || fail "/usr/bin/vantrel"

# The demo panel, run by the installed program on the demo data in a namespace of its own.
rm -rf "$root/tmp/demo-data"
cp -R "$here/demo/." "$root/tmp/demo-data/"
say "running the panel C172 Skyhawk offscreen"
cat >"$root/tmp/run-panel.sh" <<'EOF'
set -u
export APPDATA=/tmp/demo-data QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp/runtime
mkdir -p -m 700 /tmp/runtime
# The programs of the program folder that run, one command line a line (a bare root has
# no pgrep).
running() {
  for p in /proc/[0-9]*; do
    cmd=$(tr '\0' ' ' <"$p/cmdline" 2>/dev/null) || continue
    case "$cmd" in "/usr/lib/vantrel/$1"*) echo "${p#/proc/} $cmd" ;; esac
  done
}
count() { running "$1" | wc -l; }
vantrel start >/tmp/vantrel.log 2>&1 &
program=$!
for i in $(seq 1 120); do
  [ "$(count Instruments_Brantic/)" -ge 6 ] && [ "$(count Scrimlay.exe)" -ge 1 ] && break
  sleep 0.5
done
echo "instruments: $(count Instruments_Brantic/), background: $(count Scrimlay.exe)"
running "" | sed 's/^[0-9]* /  /'
if [ "$(count Instruments_Brantic/)" -lt 6 ] || [ "$(count Scrimlay.exe)" -lt 1 ]; then
  echo "the panel did not come up"; cat /tmp/vantrel.log; kill $program; exit 1
fi
sleep 2
[ "$(count Instruments_Brantic/)" -ge 6 ] || { echo "instruments ended by themselves"; cat /tmp/vantrel.log; exit 1; }
vantrel-send PNL:Kill
for i in $(seq 1 40); do kill -0 $program 2>/dev/null || break; sleep 0.25; done
if kill -0 $program 2>/dev/null; then echo "PNL:Kill did not end the program"; kill -9 $program; exit 1; fi
sleep 0.5
left=$(count "")
[ "$left" -eq 0 ] || { echo "$left programs left running"; running ""; exit 1; }
echo "ended by PNL:Kill with everything it started"
EOF
# A network of its own holding only loopback (set up with this machine's ip: the root has
# none), process numbers of its own, so only its programs are counted and all end with it,
# and mounts of its own (its /proc). The inner script is the root's, expanded there.
# shellcheck disable=SC2016
unshare -m -n -p -f --kill-child sh -c 'ip link set lo up && ip route add 224.0.0.0/4 dev lo &&
  exec chroot "$0" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    sh -c "mount -t proc proc /proc && sh /tmp/run-panel.sh"' "$root" \
  >"$build/package-run.log" 2>&1 || fail "the panel (see $build/package-run.log)"
sed 's/^/  /' "$build/package-run.log" >&2

say "apt-get purge vantrel"
in_root apt-get purge -y -qq vantrel >>"$build/package-install.log" 2>&1 || fail "apt-get purge"
# shellcheck disable=SC2016
in_root dpkg-query -W -f='${Status}' vantrel 2>/dev/null | grep -q installed &&
  fail "vantrel is still known to dpkg"
left=()
while IFS= read -r f; do
  [ -z "$f" ] && continue
  # Folders the system shares (/usr/bin, /usr/share/man/man1) stay; the package's own go.
  if [ -L "$root$f" ] || [ -f "$root$f" ]; then left+=("$f"); fi
  case "$f" in */vantrel | */vantrel/*) [ -e "$root$f" ] && left+=("$f") ;; esac
done <"$build/package-files.txt"
names=$(find_names)
[ ${#left[@]} -eq 0 ] || fail "left after purge: ${left[*]}"
[ -z "$names" ] || fail "left after purge: $names"
say "purged: none of the $(wc -l <"$build/package-files.txt") paths of the package is left"
remove_tree "$root"
say "passed"
