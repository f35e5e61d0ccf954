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
source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.sh"
stay=40
start_xvfb "$display" 1280x800x24

for lang in de en fr nl; do shoot "r3x3G-$lang" -- --lang "$lang"; done
shoot r3x3G-en-dark -- --lang en --dark
QT_SCALE_FACTOR=2 shoot r3x3G-de-scale2 -- --lang de --size 600x380
shoot r4x4-fr -- --lang fr --layout 8 --size 1000x700
shoot r3x3-nl -- --lang nl --layout 5
shoot r3x2-de-dark -- --lang de --layout 3 --dark
shoot r3x3G-en-keyboard Tab Tab Tab -- --lang en
# A door call whose camera refuses the login, over the big tile of a small window.
QT_SCALE_FACTOR=2 shoot door-failure-fr-scale2 -- --lang fr --size 600x380 --door-status 401
shoot door-failure-nl-small -- --lang nl --size 640x400 --door-status 503
