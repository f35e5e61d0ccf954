#!/usr/bin/env bash
# Screenshots of the player window for looking at it by eye: every language, a dark theme,
# QT_SCALE_FACTOR=2, the notices after an export and without a picture folder, and keyboard focus.
# Runs a private Xvfb with openbox and the player_shots driver (a picture folder with recordings,
# a door picture and hostile entries, in a temporary home).
#
#   scripts/player-shots.sh OUT_FOLDER [BUILD_DIR] [DISPLAY_NUMBER]
set -euo pipefail
out=${1:?usage: player-shots.sh OUT_FOLDER [BUILD_DIR] [DISPLAY_NUMBER]}
build=${2:-build}
display=${3:-55}
driver="$build/tests/player/player_shots"
[ -x "$driver" ] || { echo "$driver is missing: build the target player_shots" >&2; exit 1; }
mkdir -p "$out"
export PORTVUE_NET_INTERFACES=lo
source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.sh"
stay=40
start_xvfb "$display" 1280x800x24

for lang in de en fr nl; do shoot "browse-$lang" -- --lang "$lang"; done
shoot browse-en-dark -- --lang en --dark
QT_SCALE_FACTOR=2 shoot browse-de-scale2 -- --lang de --size 620x390
shoot saved-fr -- --lang fr --state saved
shoot cancelled-nl-dark -- --lang nl --dark --state cancelled
shoot nofolder-de -- --lang de --state nofolder
shoot browse-en-keyboard Tab Tab Tab Tab -- --lang en
