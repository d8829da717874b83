# The Debian package: cpack -G DEB in a build configured with CMAKE_INSTALL_PREFIX=/usr
# (./project.sh deb does it all). dpkg-shlibdeps computes the libraries the executables link;
# what they load at run time is declared by hand: OpenSSL for https, and Qt's platform plugins,
# without which the window cannot open (libqt6gui6 only recommends them).
set(CPACK_PACKAGE_NAME tandrel-keys)
set(CPACK_PACKAGE_VENDOR "Tandrel Software Ltd.")
set(CPACK_PACKAGE_CONTACT "Tandrel Software Ltd. <support@tandrel-keys.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "shows what the Tandrel Dongle Server holds for a licence key")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop program for owners of a Tandrel licence key (dongle): it asks the maker's Dongle\n\
Server what it holds for the key and shows its feature catalogue. It comes with tdrpc, a\n\
command-line client that calls one XML-RPC method, for support staff and scripts.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TD_PROJECT_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl3, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
include(CPack)
