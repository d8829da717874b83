#!/usr/bin/env bash
# Builds the Debian package: an optimised build installed under /usr, packed by CPack with the
# dependencies dpkg-shlibdeps computes from the binaries. Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh deb

build=build/deb
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DTD_SANITIZE=OFF -DTD_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/tandrel-keys_*.deb
