#!/usr/bin/env bash
# Runs every libFuzzer target under FUZZ_DIR/fuzz for a bounded time each, starting from the
# committed seed corpus of that target when there is one (fuzz/<name>/corpus).
set -u
build=${1:-build-fuzz}
seconds=${2:-30}
export PORTVUE_NET_INTERFACES=lo
status=0
for f in $(find "$build/fuzz" -type f -executable -name 'fuzz_*' 2>/dev/null | sort); do
  name=$(basename "$f")
  work="$build/corpus/$name"
  mkdir -p "$work"
  seeds=$(find fuzz -type d -path "*/corpus" -path "*${name#fuzz_}*" 2>/dev/null | head -1)
  echo "=== $name (${seconds}s)"
  "$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "$work" ${seeds:+"$seeds"} 2>&1 | tail -n 3
  [ "${PIPESTATUS[0]}" = 0 ] || status=1
done
exit $status
