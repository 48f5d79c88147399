#!/usr/bin/env bash
# Builds the library and runs its main job on the embedded SQLite default:
# alarms stored in a database file and read back.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release >/dev/null
cmake --build build/release -j "$(nproc)" --target alarm_store_demo
db_dir=${ALARMDB_DEMO_DIR:-$(mktemp -d)}
./build/release/alarm_store_demo "$db_dir/alarms.db"
