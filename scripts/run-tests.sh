#!/usr/bin/env bash
# The whole test run: installs what is missing, builds the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them. Any sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=build/asan
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DTD_SANITIZE=ON -DTD_BUILD_TESTS=ON
cmake --build "$build" -j "$(nproc)"

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
timeout 1800 ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
