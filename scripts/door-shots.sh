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

Xvfb ":$display" -screen 0 1280x800x24 >/dev/null 2>&1 & xvfb=$!
trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
sleep 1
DISPLAY=":$display" openbox >/dev/null 2>&1 & wm=$!
sleep 1

# shoot NAME -- driver arguments
shoot() {
  local name=$1; shift 2
  DISPLAY=":$display" "$driver" --seconds 30 "$@" > "$out/$name.log" 2>&1 & local d=$!
  for _ in $(seq 1 150); do grep -q READY "$out/$name.log" && break; sleep 0.1; done
  sleep 0.3
  import -display ":$display" -window root "$out/$name.png"
  kill $d 2>/dev/null; wait $d 2>/dev/null || true
  echo "$out/$name.png"
}

for scene in "${scenes[@]}"; do
  for lang in de en fr nl; do shoot "$scene-$lang" -- --lang "$lang" --scene "$scene"; done
  shoot "$scene-en-dark" -- --lang en --scene "$scene" --dark
  QT_SCALE_FACTOR=2 shoot "$scene-fr-scale2" -- --lang fr --scene "$scene"
done
