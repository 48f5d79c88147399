#!/usr/bin/env bash
# Counts the tests of one ctest run apart, from its output: prints
# "<passed> <skipped> <failed>". ctest's summary line ("100% tests passed,
# 0 tests failed out of N") counts a skipped test among the passed; the list
# after it names each skipped one ("  12 - name (Skipped)").
#
# Usage: scripts/ctest_counts.sh <ctest output>
set -euo pipefail
log=${1:?ctest output}
line=$(grep -E 'tests failed out of [0-9]+' "$log" | tail -n 1 || true)
if [ -z "$line" ]; then
  echo "ctest_counts: no ctest summary in $log" >&2
  exit 1
fi
total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
failed=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$log" || true)
echo "$((total - failed - skipped)) $skipped $failed"
