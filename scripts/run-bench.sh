#!/usr/bin/env bash
# Builds the benchmarks optimised and without sanitizers, then runs them; extra arguments go to
# every benchmark program (for example --benchmark_filter=Base64).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DTD_SANITIZE=OFF -DTD_BUILD_TESTS=OFF -DTD_BUILD_BENCH=ON
cmake --build "$build" -j "$(nproc)"
for program in "$build"/bench/bench_*; do
  [[ -x "$program" ]] || continue
  "$program" --benchmark_counters_tabular=true "$@"
done
