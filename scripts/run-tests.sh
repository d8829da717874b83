#!/usr/bin/env bash
# The whole test run: installs what is missing, builds the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them, checks the Debian packages and runs the fuzz
# targets. Any sanitizer report, lintian finding or difference between two builds fails it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

build=build/asan
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DTD_SANITIZE=ON -DTD_BUILD_TESTS=ON
cmake --build "$build" -j "$(nproc)"

# No strict_string_checks: the XML scanner searches its NUL-terminated text with strchr and
# strcspn, and the strict mode measures the whole rest of the text on every call, which makes
# the multi-MiB tests quadratic in the checker alone. The bytes those calls read are still
# checked.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
timeout 1800 ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300

# The Debian packages: built optimised in build/deb, checked by lintian (any error or warning
# fails) and built once more in another folder to show that both builds are byte-identical.
bash scripts/check-deb.sh

# tdrpc against hostile replies under a 1 GiB address-space limit (prlimit). The sanitizers
# reserve terabytes of address space, so the tdrpc run there is the package build's optimised
# one; the test that drives it is the sanitized tools test.
TD_OPTIMISED_TDRPC="$PWD/build/deb/tools/tdrpc" timeout 600 \
  "$build/tests/tools/tools_tests" --gtest_filter='TdrpcUnderMemoryLimit.*'

# One libFuzzer target per parser of untrusted bytes, built with clang++ in a build of its own
# and run for a fixed time from its seeds (fuzz/corpus/<name>); any finding fails the run.
fuzz_build=build/fuzz
cmake -S . -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DTD_BUILD_FUZZ=ON -DTD_BUILD_TESTS=OFF
cmake --build "$fuzz_build" -j "$(nproc)" --target fuzzers
for fuzzer in "$fuzz_build"/fuzz/fuzz_*; do
  [[ -f "$fuzzer" && -x "$fuzzer" ]] || continue
  name=$(basename "$fuzzer")
  name=${name#fuzz_}
  options=(-seed=1 -max_total_time=30 -timeout=5 -max_len=65536 -artifact_prefix="$fuzz_build/$name-")
  [[ -f "fuzz/$name.dict" ]] && options+=(-dict="fuzz/$name.dict")
  work=$(mktemp -d)
  echo "fuzzing $name for 30 seconds"
  if ! timeout 300 "$fuzzer" "${options[@]}" "$work" "fuzz/corpus/$name" >"$fuzz_build/$name.log" 2>&1; then
    tail -n 60 "$fuzz_build/$name.log"
    rm -rf "$work"
    exit 1
  fi
  rm -rf "$work"
done
