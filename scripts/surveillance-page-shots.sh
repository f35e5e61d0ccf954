#!/usr/bin/env bash
# Screenshots of the configuration dialog's "Surveillance" page, a slot menu of its miniature and the
# "Add camera" window, for looking at them by eye: every language, a dark theme and
# QT_SCALE_FACTOR=2. Runs a private Xvfb with openbox and the surveillance_page_shots driver.
#
#   scripts/surveillance-page-shots.sh OUT_FOLDER [BUILD_DIR] [DISPLAY_NUMBER]
set -euo pipefail
out=${1:?usage: surveillance-page-shots.sh OUT_FOLDER [BUILD_DIR] [DISPLAY_NUMBER]}
build=${2:-build}
display=${3:-55}
driver="$build/tests/configdialog/surveillance_page_shots"
[ -x "$driver" ] || { echo "$driver is missing: build the target surveillance_page_shots" >&2; exit 1; }
mkdir -p "$out"
export PORTVUE_NET_INTERFACES=lo

Xvfb ":$display" -screen 0 1280x900x24 >/dev/null 2>&1 & xvfb=$!
trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
sleep 1
DISPLAY=":$display" openbox >/dev/null 2>&1 & wm=$!
sleep 1

shoot() {
  local name=$1; shift
  DISPLAY=":$display" "$driver" --seconds 30 "$@" > "$out/$name.log" 2>&1 & local d=$!
  for _ in $(seq 1 150); do grep -q READY "$out/$name.log" && break; sleep 0.1; done
  sleep 0.5
  import -display ":$display" -window root "$out/$name.png"
  kill $d 2>/dev/null; wait $d 2>/dev/null || true
  echo "$out/$name.png"
}

for lang in de en fr nl; do
  shoot "surveillance-page-$lang" --lang "$lang" --show page
  shoot "add-camera-$lang" --lang "$lang" --show add
done
shoot slot-menu-de --lang de --show slotmenu
shoot surveillance-page-en-dark --lang en --show page --dark
QT_SCALE_FACTOR=2 shoot add-camera-fr-scale2 --lang fr --show add
QT_SCALE_FACTOR=2 shoot surveillance-page-de-scale2 --lang de --show page
