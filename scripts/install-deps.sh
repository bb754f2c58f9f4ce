#!/usr/bin/env bash
# Installs every Debian package vemoview needs to build, run, test and benchmark.
# Idempotent: packages already present are skipped, and apt is not touched at all
# when nothing is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ccache git
  libwxgtk3.2-dev
  libsdl1.2-dev libsdl-ttf2.0-dev
  libpcap-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libmuparser-dev
  clang libclang-rt-14-dev
  fonts-liberation
  xvfb xauth x11-apps xdotool imagemagick
  iproute2 socat
  locales
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
