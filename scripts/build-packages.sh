#!/usr/bin/env bash
# Builds the Debian packages portvue, portvue-relay and portvue-sim (make deb).
#
#   build-packages.sh [OUT]   OUT defaults to build-deb
#
# dpkg-buildpackage -us -uc -b runs in a copy of the tree (OUT/portvue-VERSION: the files git knows
# and new ones it does not ignore, as they are in the work tree), so the tree stays clean and the .deb,
# .changes and .buildinfo files land in OUT instead of beside the tree. The copy keeps its path from
# run to run, so the compiler cache (ccache, when installed) serves a rebuild. Installs the packaging
# tools and build dependencies first when they are missing (needs root or sudo then).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-deb}
mkdir -p "$out"
out=$(cd "$out" && pwd)

bash scripts/install-deps.sh
if ! command -v dh >/dev/null || ! command -v dpkg-buildpackage >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: debhelper dpkg-dev"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends debhelper dpkg-dev
fi

version=$(dpkg-parsechangelog -S Version)
src="$out/portvue-$version"
rm -rf "$src"
mkdir -p "$src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    tar --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -xf - -C "$src"
else
  tar --exclude='./build' --exclude='./build-*' --exclude='./debian/build' -cf - . | tar -xf - -C "$src"
fi
rm -f "$out"/portvue*_"$version"_*.deb "$out"/portvue*_"$version"_*.ddeb "$out"/portvue_"$version"_*.changes \
  "$out"/portvue_"$version"_*.buildinfo

if command -v ccache >/dev/null && [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-parallel=${JOBS:-2}}"
(cd "$src" && dpkg-buildpackage -us -uc -b)
echo "Packages in $out:"
ls -1 "$out"/*_"$version"_*.deb
