#!/usr/bin/env bash
# Runs the table fuzzer for a while on a copy of its seed corpus (so that the source corpus is
# never written). Exit 77 (skipped) when the fuzzer has not been built: `make fuzz-build`.
set -euo pipefail
fuzzer=$1 corpus=$2 seconds=$3
if [ ! -x "$fuzzer" ]; then
  echo "skipped: $fuzzer is not built (make fuzz-build builds it)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$corpus"/* "$work"/
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$work"
