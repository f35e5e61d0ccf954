#!/usr/bin/env bash
# Screenshots of the door window and the small dialogs around it, for looking at them by eye: every
# language, a dark theme and QT_SCALE_FACTOR=2. Runs a private Xvfb with openbox and the door_shots
# driver (a simulated camera on 127.0.0.x; the door opener's outcome played by a stand-in).
#
#   scripts/door-shots.sh OUT_FOLDER [BUILD_DIR] [DISPLAY_NUMBER] [SCENE...]
#
# Scenes: call pending confirmed noanswer refused code comment admin message (default: all).
set -euo pipefail
out=${1:?usage: door-shots.sh OUT_FOLDER [BUILD_DIR] [DISPLAY_NUMBER] [SCENE...]}
build=${2:-build}
display=${3:-55}
shift $(( $# < 3 ? $# : 3 ))
scenes=("$@")
[ ${#scenes[@]} -gt 0 ] || scenes=(call pending confirmed noanswer refused code comment admin message)
driver="$build/tests/doorwindow/door_shots"
[ -x "$driver" ] || { echo "$driver is missing: build the target door_shots" >&2; exit 1; }
mkdir -p "$out"
export PORTVUE_NET_INTERFACES=lo
source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.sh"
settle=0.3
start_xvfb "$display" 1280x800x24

for scene in "${scenes[@]}"; do
  for lang in de en fr nl; do shoot "$scene-$lang" -- --lang "$lang" --scene "$scene"; done
  shoot "$scene-en-dark" -- --lang en --scene "$scene" --dark
  QT_SCALE_FACTOR=2 shoot "$scene-fr-scale2" -- --lang fr --scene "$scene"
done
