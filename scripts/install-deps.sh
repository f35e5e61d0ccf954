#!/usr/bin/env bash
# Installs every Debian package Portvue needs to build, test, benchmark, fuzz and run its demo.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build clang clang-format
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev
  libturbojpeg0-dev libjpeg62-turbo-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libgtest-dev libgmock-dev
  libbenchmark-dev time
  libclang-rt-14-dev
  xvfb trayer openbox xdotool imagemagick
  at-spi2-core python3-pyatspi x11-utils
  ffmpeg avahi-daemon avahi-utils dbus
  gstreamer1.0-tools gstreamer1.0-plugins-good
  iproute2 util-linux
  fonts-dejavu-core
  qt6-translations-l10n libx11-dev libxext-dev libxss-dev
  desktop-file-utils appstream
  pkgconf libcanberra-dev libcanberra-pulse sound-theme-freedesktop pulseaudio pulseaudio-utils
  libqt6sql6-sqlite dunst
  libmosquitto-dev mosquitto mosquitto-clients openssl
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
