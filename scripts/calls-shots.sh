#!/usr/bin/env bash
# Screenshots of the "Calls" window and the tray menu with "Do not disturb", for looking at them by
# eye: every language, a dark theme and QT_SCALE_FACTOR=2. Runs a private Xvfb with openbox and the
# calls_shots driver (a history filled with drawn calls; no devices, no sound).
#
#   scripts/calls-shots.sh OUT_FOLDER [BUILD_DIR] [DISPLAY_NUMBER] [SCENE...]
#
# Scenes: calls menu page (default: all).
set -euo pipefail
out=${1:?usage: calls-shots.sh OUT_FOLDER [BUILD_DIR] [DISPLAY_NUMBER] [SCENE...]}
build=${2:-build}
display=${3:-56}
shift $(( $# < 3 ? $# : 3 ))
scenes=("$@")
[ ${#scenes[@]} -gt 0 ] || scenes=(calls menu page)
driver="$build/tests/app/calls_shots"
[ -x "$driver" ] || { echo "$driver is missing: build the target calls_shots" >&2; exit 1; }
mkdir -p "$out"
export PORTVUE_NET_INTERFACES=lo
source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.sh"
start_xvfb "$display" 1280x800x24

for scene in "${scenes[@]}"; do
  for lang in de en fr nl; do shoot "$scene-$lang" -- --lang "$lang" --scene "$scene"; done
  shoot "$scene-en-dark" -- --lang en --scene "$scene" --dark
  QT_SCALE_FACTOR=2 shoot "$scene-fr-scale2" -- --lang fr --scene "$scene"
done
