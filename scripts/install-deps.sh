#!/usr/bin/env bash
# Installs every Debian package vemoview needs to build, run, test and benchmark.
# Idempotent: packages already present are skipped, and apt is not touched at all
# when nothing is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ccache git
  libwxgtk3.2-dev libcairo2-dev
  libsdl1.2-dev libsdl-ttf2.0-dev
  libpcap-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libmuparser-dev
  clang libclang-rt-14-dev
  fonts-liberation
  xvfb xauth x11-apps xdotool imagemagick libx11-dev
  openbox wmctrl x11-utils   # the acceptance runs: a window manager and a user's hands
  iproute2 socat
  locales
)

# One dpkg-query for all of them: each call reads the whole package
# database, which on a busy machine of two cores took minutes for thirty.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  if ! grep -qx "$p install ok installed" <<< "$installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
else
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A locale whose decimal point is a comma, so the tests can show that files
# and formulas do not depend on the user's locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
