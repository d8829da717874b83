#!/bin/sh
# The project's entry point on a fresh Debian 12: each task installs the Debian packages it
# needs (through sudo when not root), builds and runs. Needs nothing but a POSIX shell and bash.
#   ./project.sh test       builds and runs every test, checks the Debian packages, then runs
#                           each fuzz target for 30 s
#   ./project.sh run        opens the program against the demo key service (needs a display)
#   ./project.sh bench      builds and runs the benchmarks
#   ./project.sh deb        builds the Debian packages tandrel-keys_VERSION_ARCH.deb and
#                           tandrel-keys-dbgsym_VERSION_ARCH.deb in build/deb
#   ./project.sh deb-check  builds them, runs lintian on them and builds them once more in
#                           another folder to show both builds identical
set -eu
cd "$(dirname "$0")"

case "${1:-}" in
  test) shift; exec bash scripts/run-tests.sh "$@" ;;
  run) shift; exec bash scripts/run-app.sh "$@" ;;
  bench) shift; exec bash scripts/run-bench.sh "$@" ;;
  deb) shift; exec bash scripts/build-deb.sh "$@" ;;
  deb-check) shift; exec bash scripts/check-deb.sh "$@" ;;
  *)
    echo "usage: ./project.sh test|run|bench|deb|deb-check [ARGUMENTS...]" >&2
    exit 2
    ;;
esac
