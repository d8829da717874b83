#!/usr/bin/env bash
# Installs the Debian 12 packages one of the project's tasks needs; skips those present.
#   install-deps.sh run        build and run the program and tdrpc against the demo key service
#   install-deps.sh test       the above, plus the tests, the fuzzers, the validators, the
#                              benchmarks and the package checks
#   install-deps.sh deb        the run set, plus what builds the Debian package
#   install-deps.sh deb-check  the deb set, plus lintian
set -euo pipefail

# Compiler, build tools, Qt with its platform plugins, the fonts, the TLS library loaded at
# run time, ICU (case folding) and libidn2 (international host names), the header-only
# libraries tdrpc builds on, and Python for the demo key service. The system's proxy comes
# through libproxy, whose plugins read GNOME's and KDE's settings and run PAC files (without
# them it answers "direct"), with GLib's GSettings to tell how the desktop is set; a remembered
# proxy password goes to the secret store through QtKeychain, which loads libsecret.
run_packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-qpa-plugins fonts-liberation
  fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji
  libssl3 ca-certificates
  libicu-dev libidn2-dev
  nlohmann-json3-dev libcli11-dev
  libproxy-dev libproxy1-plugin-gsettings libproxy1-plugin-kconfig libproxy1-plugin-webkit
  libglib2.0-dev qtkeychain-qt6-dev libqt6keychain1 libsecret-1-0
  python3
)
# The test peers (openssl makes certificates, tinyproxy and squid the proxies, PHP's xmlrpc extension,
# Perl's RPC::XML and Node.js (with npm's xmlrpc package) foreign XML-RPC servers, Apache's
# binaries with mod_php and lighttpd the web servers asking for Digest in front of PHP, Xvfb the
# display and xdotool its keyboard), the locales the conversions are checked under, the
# accessibility bus with its Python reader and a window manager for the accessibility test,
# the desktop's proxy settings (GSettings schemas, gsettings) and a secret service on a
# private session bus (gnome-keyring, dbus) for the proxy tests,
# the validators of the installed files, clang for the fuzzers, the libraries the benchmarks
# compare against, and the profilers their notes were made with.
test_packages=(
  googletest libgtest-dev libgmock-dev
  openssl tinyproxy squid php-cli php8.2-xmlrpc librpc-xml-perl nodejs
  apache2-bin libapache2-mod-php8.2 lighttpd
  xvfb x11-utils xdotool locales-all
  dbus at-spi2-core python3-pyatspi openbox
  gsettings-desktop-schemas libglib2.0-bin gnome-keyring
  desktop-file-utils appstream man-db
  clang libclang-rt-14-dev
  libbenchmark-dev libssl-dev libcurl4-openssl-dev libexpat1-dev libxml2-dev libpugixml-dev libxmlrpc-c++8-dev
  linux-perf strace
)
# dpkg-shlibdeps computes the package's dependencies from the binaries; binutils splits off
# the debug information.
deb_packages=(dpkg-dev file binutils)
# Debian's package checker, for the package checks (check-deb.sh).
deb_check_packages=(lintian)

case "${1:-}" in
  run) packages=("${run_packages[@]}") ;;
  test)
    packages=("${run_packages[@]}" "${test_packages[@]}" "${deb_packages[@]}"
              "${deb_check_packages[@]}")
    ;;
  deb) packages=("${run_packages[@]}" "${deb_packages[@]}") ;;
  deb-check) packages=("${run_packages[@]}" "${deb_packages[@]}" "${deb_check_packages[@]}") ;;
  *)
    echo "usage: install-deps.sh run|test|deb|deb-check" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
# Some Node.js builds bring their own npm and conflict with Debian's; add it only where none is.
if [[ "${1:-}" == test ]] && ! command -v npm >/dev/null; then missing+=(npm); fi
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps: not root and no sudo; as root run: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
