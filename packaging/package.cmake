# The Debian packages, one per install component:
#   chiptools-cli  brennik-cli, vestral, the emulators, the sample chip table,
#                  the udev rule, manual pages, completions, the user's README
#                  and documents: no Qt, no display;
#   brennik        the window and what only it uses (desktop and AppStream
#                  entries, icon, its manual page and document), on top of
#                  chiptools-cli.
# Both replace the single package `chiptools` of earlier versions.
# scripts/package builds them (configured with the prefix /usr, so that the
# paths the programs name are those the packages install).

# Debian wants each package's copyright and changelog in its own doc folder,
# the changelog compressed as the man pages.
set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${changelog} @ONLY)
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND ${GZIP_PROGRAM} -9nf -k ${changelog}
  DEPENDS ${changelog}
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${changelog}.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${changelog}.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/chiptools-cli COMPONENT cli)
if(CHIPTOOLS_GUI)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${changelog}.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/brennik COMPONENT window)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME chiptools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Chiptools developers <chiptools@users.noreply.github.com>")
set(CPACK_DEBIAN_PACKAGE_SOURCE chiptools)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(CHIPTOOLS_GUI)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/package)

# Each description's first line is its summary; CPack indents the rest, and
# an empty line becomes the paragraph mark. The common summary is left at
# CPack's own default, the one value CPack does not put before them.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_DEBIAN_CLI_PACKAGE_NAME chiptools-cli)
set(CPACK_DEBIAN_CLI_DESCRIPTION
    "programmers of memory chips from the command line: brennik-cli and vestral
Brennik drives a USB programmer of EPROM, EEPROM and flash chips: brennik-cli
identifies the chip in the socket against its chip table, reads it, erases it
and writes and verifies it. Vestral programs an Atmel T89C51RD2
microcontroller through the serial boot loader in its flash, from an Intel
HEX file.

Both come with an emulator of their device (brennik-cli --emulate,
isp-loader-emulator), so they can be tried with no hardware. The window
is in the package brennik.")
# The programmer's udev rule is applied on install and dropped on removal.
set(CPACK_DEBIAN_CLI_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/postinst ${CMAKE_CURRENT_LIST_DIR}/postrm)

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME brennik)
set(CPACK_DEBIAN_WINDOW_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_WINDOW_DESCRIPTION
    "USB programmer of EPROM, EEPROM and flash chips: the Qt window
Brennik drives a USB programmer of EPROM, EEPROM and flash chips: it
identifies the chip in the socket against its chip table, reads it, erases
it and writes and verifies it, in a window with a log, a progress bar and a
chip table editor. brennik --emulate runs it on the programmer emulator.")
# Its chip table, texts, udev rule and command-line twin come from chiptools-cli.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "chiptools-cli (= ${PROJECT_VERSION})")
# Qt's own buttons and dialogs (OK, Cancel, the file dialogs) in Russian, as the rest of the window.
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS qt6-translations-l10n)

# Upgrading from the single package: the files move to these two (Debian
# policy 7.6.1, Breaks with Replaces); no package of that name follows.
foreach(component CLI WINDOW)
  set(CPACK_DEBIAN_${component}_PACKAGE_BREAKS chiptools)
  set(CPACK_DEBIAN_${component}_PACKAGE_REPLACES chiptools)
endforeach()
include(CPack)
