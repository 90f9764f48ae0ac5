# The Debian package: everything `cmake --install` puts under /usr. The library
# dependencies come from dpkg-shlibdeps; the two named here are what the program
# loads without linking: the dialog font and Qt's platform plugins.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ovelin)
set(CPACK_PACKAGE_VENDOR "Ovelin")
set(CPACK_PACKAGE_CONTACT ${OVELIN_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive message tester for serial lines and IP networks")
# Wrapped as Debian's control file wants its extended description.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Ovelin sends a message typed as hexadecimal text over a serial line, to a\n"
  "UDP peer or to a TCP peer, and shows every reply as a numbered, time-stamped\n"
  "entry. It appends a CRC-16/Modbus or a BCC with one click, sends once or\n"
  "repeatedly, and shows unrequested traffic in a listen box.")
# All four parts: the package carries the product version, 1.4.0.1.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${OVELIN_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, qt6-qpa-plugins")
# Qt's own texts (menus of text boxes, the file dialog, buttons) in Chinese;
# without it they stay English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")

include(CPack)
