#!/usr/bin/env bash
# Prints the time every file of a reproducible build carries: SOURCE_DATE_EPOCH when set, else
# the last commit's time, else (a tree outside git) the release date set in CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -n "${SOURCE_DATE_EPOCH:-}" ]]; then
  echo "$SOURCE_DATE_EPOCH"
elif commit_time=$(git log -1 --format=%ct 2>/dev/null) && [[ -n "$commit_time" ]]; then
  echo "$commit_time"
else
  release_date=$(sed -n 's/^set(TD_RELEASE_DATE \([0-9-]*\))$/\1/p' CMakeLists.txt)
  date -u -d "$release_date" +%s
fi
