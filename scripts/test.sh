#!/usr/bin/env bash
# Builds the library and runs every test twice: in a normal build and in an
# AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
for variant in release asan; do
  dir=build/$variant
  flags=(-DALARMDB_WERROR=ON)
  if [ "$variant" = asan ]; then flags+=(-DALARMDB_SANITIZE=ON -DALARMDB_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug); fi
  cmake -S . -B "$dir" "${flags[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== tests ($variant)"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
done
