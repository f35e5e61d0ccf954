#!/usr/bin/env bash
# Screenshots of the surveillance window for looking at it by eye: every language, a dark theme,
# QT_SCALE_FACTOR=2, several layouts and keyboard focus. Runs a private Xvfb with openbox and the
# surveillance_shots driver (six simulated cameras on 127.0.0.x: one always recording, one recording
# by its button, one refusing, a door call over the big tile).
#
#   scripts/surveillance-shots.sh OUT_FOLDER [BUILD_DIR] [DISPLAY_NUMBER]
set -euo pipefail
out=${1:?usage: surveillance-shots.sh OUT_FOLDER [BUILD_DIR] [DISPLAY_NUMBER]}
build=${2:-build}
display=${3:-54}
driver="$build/tests/surveillance/surveillance_shots"
[ -x "$driver" ] || { echo "$driver is missing: build the target surveillance_shots" >&2; exit 1; }
mkdir -p "$out"
export PORTVUE_NET_INTERFACES=lo

Xvfb ":$display" -screen 0 1280x800x24 >/dev/null 2>&1 & xvfb=$!
trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
sleep 1
DISPLAY=":$display" openbox >/dev/null 2>&1 & wm=$!
sleep 1

# shoot NAME [keys to press] -- driver arguments
shoot() {
  local name=$1; shift
  local keys=()
  while [ "$1" != "--" ]; do keys+=("$1"); shift; done
  shift
  DISPLAY=":$display" "$driver" --seconds 40 "$@" > "$out/$name.log" 2>&1 & local d=$!
  for _ in $(seq 1 150); do grep -q READY "$out/$name.log" && break; sleep 0.1; done
  if [ ${#keys[@]} -gt 0 ]; then DISPLAY=":$display" xdotool key --delay 150 "${keys[@]}"; sleep 0.5; fi
  import -display ":$display" -window root "$out/$name.png"
  kill $d 2>/dev/null; wait $d 2>/dev/null || true
  echo "$out/$name.png"
}

for lang in de en fr nl; do shoot "r3x3G-$lang" -- --lang "$lang"; done
shoot r3x3G-en-dark -- --lang en --dark
QT_SCALE_FACTOR=2 shoot r3x3G-de-scale2 -- --lang de --size 600x380
shoot r4x4-fr -- --lang fr --layout 8 --size 1000x700
shoot r3x3-nl -- --lang nl --layout 5
shoot r3x2-de-dark -- --lang de --layout 3 --dark
shoot r3x3G-en-keyboard Tab Tab Tab -- --lang en
