#!/usr/bin/env bash
# Screenshots of the configuration dialog's "Smart home" page, for looking at it by eye: every
# language, a dark theme and QT_SCALE_FACTOR=2. Runs a private Xvfb with openbox and the
# smart_home_page_shots driver.
#
#   scripts/smart-home-shots.sh OUT_FOLDER [BUILD_DIR] [DISPLAY_NUMBER]
set -euo pipefail
out=${1:?usage: smart-home-shots.sh OUT_FOLDER [BUILD_DIR] [DISPLAY_NUMBER]}
build=${2:-build}
display=${3:-56}
driver="$build/tests/configdialog/smart_home_page_shots"
[ -x "$driver" ] || { echo "$driver is missing: build the target smart_home_page_shots" >&2; exit 1; }
mkdir -p "$out"
export PORTVUE_NET_INTERFACES=lo
source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.sh"
settle=0.5
start_xvfb "$display" 1280x1000x24

for lang in de en fr nl; do
  shoot "smart-home-$lang" -- --lang "$lang"
done
shoot smart-home-en-dark -- --lang en --dark
QT_SCALE_FACTOR=2 shoot smart-home-de-scale2 -- --lang de
