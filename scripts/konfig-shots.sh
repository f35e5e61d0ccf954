#!/usr/bin/env bash
# Screenshots of every page of the configuration dialog and of the special functions dialog, for
# looking at them by eye: every language, a dark theme and QT_SCALE_FACTOR=2. Runs a private Xvfb with
# openbox in a private network namespace and the konfig_shots driver.
#
#   scripts/konfig-shots.sh OUT_FOLDER [BUILD_DIR] [DISPLAY_NUMBER]
set -euo pipefail
out=${1:?usage: konfig-shots.sh OUT_FOLDER [BUILD_DIR] [DISPLAY_NUMBER]}
build=${2:-build}
display=${3:-2716}
driver="$(realpath "$build")/tests/configdialog/konfig_shots"
[ -x "$driver" ] || { echo "$driver is missing: build the target konfig_shots" >&2; exit 1; }
mkdir -p "$out"
out=$(realpath "$out")

if [ "${KONFIG_SHOTS_IN_NS:-}" != 1 ]; then
  exec env KONFIG_SHOTS_IN_NS=1 unshare -rn "$0" "$out" "$build" "$display"
fi
ip link set lo up
export PORTVUE_NET_INTERFACES=lo
source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.sh"
start_xvfb "$display" 1280x800x24

for what in common server gateway door surveillance sonder; do
  for lang in de en fr nl; do
    DISPLAY=":$display" "$driver" "$what" "$lang" "$out/$what-$lang.png"
  done
  DISPLAY=":$display" "$driver" "$what" en "$out/$what-en-dark.png" --dark
  DISPLAY=":$display" QT_SCALE_FACTOR=2 "$driver" "$what" de "$out/$what-de-scale2.png"
done
DISPLAY=":$display" "$driver" pairing fr "$out/pairing-fr.png"
