#!/usr/bin/env bash
# Builds the library and runs its tests in three builds: every test in a
# normal build and in an AddressSanitizer + UndefinedBehaviorSanitizer build,
# and the programs whose code runs on many threads in a ThreadSanitizer build;
# each on both engines, SQLite and a private PostgreSQL server started for the
# run and stopped at its end, also when a test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
eval "$(bash scripts/pg_test_server.sh start)"
trap 'bash scripts/pg_test_server.sh stop "$ALARMDB_TEST_PGHOST"' EXIT
# The server is expected: a PostgreSQL test that finds none fails instead of
# skipping (tests/support/TestEngine.h).
export ALARMDB_TEST_REQUIRE_PG=1
# ALARMDB_JOBS caps the parallel build and test jobs (all processors by default).
jobs=${ALARMDB_JOBS:-$(nproc)}
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"

# run_variant NAME "CMAKE FLAGS" ["TEST PROGRAMS"]: configures build/NAME,
# builds the test programs named (each program is a tests/ folder and a ctest
# label; all of them and everything else when none are named) and runs their
# tests.
run_variant() {
  local name=$1 flags=$2 programs=${3:-}
  local dir=build/$name targets=() select=()
  # shellcheck disable=SC2086  # the flags are words
  cmake -S . -B "$dir" -DALARMDB_WERROR=ON $flags >/dev/null
  if [ -n "$programs" ]; then
    for p in $programs; do targets+=(--target "${p}_tests"); done
    select=(-L "^(${programs// /|})\$")
  fi
  cmake --build "$dir" -j "$jobs" "${targets[@]}"
  echo "== tests ($name${programs:+: $programs})"
  # A failed test does not stop the run: the other builds still run, and the
  # closing line counts it.
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 "${select[@]}" |
    tee "$dir/ctest.log" || true
  local counts passed skipped failed
  counts=$(bash scripts/ctest_counts.sh "$dir/ctest.log")
  read -r passed skipped failed <<<"$counts"
  all_passed=$((all_passed + passed))
  all_skipped=$((all_skipped + skipped))
  all_failed=$((all_failed + failed))
}
all_passed=0
all_skipped=0
all_failed=0

run_variant release ""
run_variant asan "-DALARMDB_SANITIZE=ON -DALARMDB_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug"
# Unoptimised: it builds in half the time and its tests run as fast.
run_variant tsan "-DALARMDB_TSAN=ON -DALARMDB_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug" \
  "store util rules sqlaccess dbcommon"
echo "all builds: $all_passed passed, $all_skipped skipped, $all_failed failed"
[ "$all_failed" -eq 0 ]
