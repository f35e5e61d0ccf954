#!/usr/bin/env bash
# Runs every benchmark executable found under BUILD_DIR/bench. Benchmarks print figures; they never
# fail the build. Anything that could broadcast is confined to loopback.
set -u
build=${1:-build}
export PORTVUE_NET_INTERFACES=lo
export QT_QPA_PLATFORM=offscreen
found=0
for b in $(find "$build/bench" -type f -executable -name 'bench_*' 2>/dev/null | sort); do
  found=1
  echo "=== $(basename "$b")"
  "$b" || echo "(benchmark $(basename "$b") exited with $?)"
done
[ "$found" = 1 ] || echo "no benchmarks built"
exit 0
