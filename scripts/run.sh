#!/usr/bin/env bash
# Builds the library and runs its main job on the embedded SQLite default:
# alarms stored in a database file and read back.
#
# Usage: scripts/run.sh [database file or folder]
# A folder (one that exists, or a name ending in /) gets alarms.db inside it.
# Without an argument the database goes to alarms.db in $ALARMDB_DEMO_DIR, or,
# when that is unset, to a temporary folder removed at the end. Missing
# folders are made.
set -euo pipefail
start=$PWD
cd "$(dirname "$0")/.."

place=${1:-${ALARMDB_DEMO_DIR:-}}
tmp=""
if [ -z "$place" ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  db=$tmp/alarms.db
else
  case $place in /*) ;; *) place=$start/$place ;; esac
  if [ $# -eq 0 ] || [ -d "$place" ] || [ "${place%/}" != "$place" ]; then
    mkdir -p "$place"
    db=${place%/}/alarms.db
  else
    mkdir -p "$(dirname "$place")"
    db=$place
  fi
fi

bash scripts/deps.sh
cmake -S . -B build/release >/dev/null
cmake --build build/release -j "$(nproc)" --target alarm_store_demo
status=0
./build/release/alarm_store_demo "$db" || status=$?
if [ -n "$tmp" ]; then
  echo "the database was in the temporary folder $tmp, now removed;" \
    "name a file or folder (or set ALARMDB_DEMO_DIR) to keep it"
else
  echo "the database is kept in $db"
fi
exit "$status"
