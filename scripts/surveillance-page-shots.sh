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
source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.sh"
settle=0.5
start_xvfb "$display" 1280x900x24

for lang in de en fr nl; do
  shoot "surveillance-page-$lang" -- --lang "$lang" --show page
  shoot "add-camera-$lang" -- --lang "$lang" --show add
done
shoot slot-menu-de -- --lang de --show slotmenu
shoot surveillance-page-en-dark -- --lang en --show page --dark
QT_SCALE_FACTOR=2 shoot add-camera-fr-scale2 -- --lang fr --show add
QT_SCALE_FACTOR=2 shoot surveillance-page-de-scale2 -- --lang de --show page
