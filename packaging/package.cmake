# The Debian package: one .deb with the programs, the sample chip table, the
# udev rule, the desktop entry and icon, the manual pages and the copyright.
# scripts/package builds it (configured with the prefix /usr, so that the
# paths the programs name are those the package installs).
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Debian wants a changelog beside the copyright, compressed as the man pages.
set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${changelog} @ONLY)
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND ${GZIP_PROGRAM} -9nf -k ${changelog}
  DEPENDS ${changelog}
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${changelog}.gz)
install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME chiptools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Chiptools developers <chiptools@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "programmers of memory chips: Brennik (USB EPROM/flash) and Vestral (T89C51RD2)")
# CPack puts the summary first and indents these lines; an empty line
# becomes the paragraph mark.
set(CPACK_PACKAGE_DESCRIPTION
    "Brennik drives a USB programmer of EPROM, EEPROM and flash chips: it
identifies the chip in the socket against its chip table, reads it, erases
it and writes and verifies it, in a Qt window (brennik) or from the command
line (brennik-cli).

Vestral programs an Atmel T89C51RD2 microcontroller through the serial boot
loader in its flash, from an Intel HEX file. The boot-loader emulator
isp-loader-emulator lets it be tried with no hardware.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own buttons and dialogs (OK, Cancel, the file dialogs) in Russian, as the rest of the window.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/postinst ${CMAKE_CURRENT_LIST_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/package)
include(CPack)
