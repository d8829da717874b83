#!/usr/bin/env bash
# Builds the Debian packages in build/deb: an optimised build with debug information, installed
# under /usr and packed by CPack into tandrel-keys_VERSION_ARCH.deb (stripped, with the
# dependencies dpkg-shlibdeps computes) and tandrel-keys-dbgsym_VERSION_ARCH.deb (the debug
# information). Prints the packages' paths.
#
# The build is reproducible: every time in the packages is SOURCE_DATE_EPOCH (the last
# commit's time, or the release date outside a git checkout), no folder's path reaches the
# binaries, and the files' owners and modes are fixed, so two builds of one commit in
# different folders give the same bytes (scripts/check-reproducible.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh deb

SOURCE_DATE_EPOCH=$(bash scripts/source-date-epoch.sh)
export SOURCE_DATE_EPOCH
umask 022

build=build/deb
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DTD_SANITIZE=OFF -DTD_BUILD_TESTS=OFF -DTD_REPRODUCIBLE=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/tandrel-keys*.deb "$build"/tandrel-keys*.ddeb
(cd "$build" && cpack -G DEB >/dev/null)

# CPack splits the debug information off into its own package, but lists that package's files
# in md5sums by their paths in the build folder and gives it no documents. It is packed again
# the way Debian packs a -dbgsym package: the debug files by build ID, the documents folder a
# link to the program's (which it depends on), the sums of what it holds, and .deb for a name.
ddeb=$(ls "$build"/tandrel-keys-dbgsym_*.ddeb)
root="$build/dbgsym-root"
rm -rf "$root"
mkdir -p "$root/DEBIAN" "$root/usr/share/doc"
cp -r "$build"/_CPack_Packages/Linux/DEB/tandrel-keys-*-dbgsym/usr/lib "$root/usr/"
find "$root/usr" -type f -exec chmod 0644 {} +
ln -s tandrel-keys "$root/usr/share/doc/tandrel-keys-dbgsym"
dpkg-deb --field "$ddeb" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) \
  >"$root/DEBIAN/md5sums"
dpkg-deb --root-owner-group --build "$root" "${ddeb%.ddeb}.deb" >/dev/null
rm -rf "$root" "$ddeb"
ls "$build"/tandrel-keys_*.deb "$build"/tandrel-keys-dbgsym_*.deb
