#!/usr/bin/env bash
# Installs what Vantrel's build and tests need from Debian's packages, or, given package
# names, those packages. Safe to run again: packages that are already there are skipped.
# It reports on standard error, so the output of the scripts that call it stays theirs.
set -euo pipefail
exec >&2

packages=(
  build-essential cmake pkg-config clang-format
  qt6-base-dev libgl-dev
  libgtest-dev libgmock-dev
  zlib1g-dev libicu-dev libdbus-1-dev
  libxcb1-dev fonts-dejavu-core
  xvfb xauth imagemagick
  openbox xdotool weston xwayland
  iproute2 util-linux procps dbus-daemon strace
  help2man debootstrap
  # The remote page: its HTTP and JSON libraries; its tests drive it from Python and Chromium.
  libcpp-httplib-dev nlohmann-json3-dev python3 chromium chromium-driver
  # The page's address as a QR code in its dialog, and a reader that checks it.
  libqrcodegencpp-dev zbar-tools
)
[ $# -gt 0 ] && packages=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  [ $# -gt 0 ] || echo "setup: everything is installed"
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "setup: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
