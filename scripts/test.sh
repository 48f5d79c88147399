#!/usr/bin/env bash
# Builds the library and runs every test twice: in a normal build and in an
# AddressSanitizer + UndefinedBehaviorSanitizer build; each time on both
# engines, SQLite and a private PostgreSQL server started for the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
eval "$(bash scripts/pg_test_server.sh start)"
trap 'bash scripts/pg_test_server.sh stop "$ALARMDB_TEST_PGHOST"' EXIT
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
