# The Debian package: cpack -G DEB in a build configured with CMAKE_INSTALL_PREFIX=/usr
# (./project.sh deb does it all, reproducibly). dpkg-shlibdeps computes the libraries the
# executables link; what they load at run time is declared by hand: OpenSSL for https, and Qt's
# platform plugins, without which the window cannot open (libqt6gui6 only recommends them).
set(CPACK_PACKAGE_NAME tandrel-keys)
set(CPACK_PACKAGE_VENDOR "Tandrel Software Ltd.")
set(CPACK_PACKAGE_CONTACT "${TD_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "shows what the Tandrel Dongle Server holds for a licence key")
# Debian shows the description on 80-column terminals: lines stay within 79 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop program for owners of a Tandrel licence key (dongle): it asks\n\
the maker's Dongle Server what it holds for the key and shows its feature\n\
catalogue. It comes with tdrpc, a command-line client that calls one XML-RPC\n\
method, for support staff and scripts.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TD_PROJECT_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl3, qt6-qpa-plugins")
# What the program loads or starts at run time and no tool finds in the binaries: the faces
# the window asks for and those that cover the scripts a server may send (Latin, Greek,
# Cyrillic, Arabic, Hebrew, CJK, colour emoji); libproxy's plugins, without which it answers
# "direct" to desktop and PAC settings; a secret service for a remembered proxy password, and
# libsecret, which QtKeychain loads to reach it;
# Qt's SVG image and icon plugins; xdg-open for the help file; the trusted root certificates.
set(td_recommends
    ca-certificates
    fonts-liberation
    fonts-noto-core
    fonts-noto-cjk
    fonts-noto-color-emoji
    "gnome-keyring | keepassxc"
    libproxy1-plugin-gsettings
    libproxy1-plugin-kconfig
    libproxy1-plugin-webkit
    libqt6svg6
    libsecret-1-0
    xdg-utils)
list(JOIN td_recommends ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
# The installed executables are stripped and their debug information goes into the
# tandrel-keys-dbgsym package, found by build ID as Debian's own debug packages are. CPack
# splits it off itself, so it must get the files unstripped.
set(CPACK_STRIP_FILES OFF)
# Folders as Debian wants them whatever the builder's umask (files get theirs from install()).
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
include(CPack)
