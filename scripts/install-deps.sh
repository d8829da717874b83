#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the benchmarks need; skips those present.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config python3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev libssl3 openssl libcurl4-openssl-dev locales-all
  nlohmann-json3-dev libcli11-dev tinyproxy
  qt6-base-dev xvfb x11-utils fonts-liberation
  clang libclang-rt-14-dev libexpat1-dev libxml2-dev
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
