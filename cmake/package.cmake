# The Debian package (cpack -G DEB): the programs with their manual pages, the station
# files under /usr/share/velk/station, the settings file /etc/velk/velk.conf (a
# conffile), velksync's service and timer (not enabled), the package's copyright,
# changelog, the documents the manual pages name and an example udev rule under
# /usr/share/doc/velk, and a post-install note on the dialout group.
set(CPACK_PACKAGE_NAME velk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "velk station team")
set(CPACK_PACKAGE_CONTACT "velk station team <station@velk.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "oscilloscope test and calibration station")
set(CPACK_PACKAGE_DESCRIPTION
  "Operator program, report program and simulated DUT of a production test and\ncalibration station for 58604/58604A and 58605/58605A digital oscilloscopes:\nan 80 x 25 terminal screen, the DUT on a serial line (4800 baud, RTS/CTS) or\na network serial server, calibration procedures, limits files and an\nappend-only data log per unit.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postinst
  ${PROJECT_SOURCE_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Stripping for the package also drops the compiler's .comment notes, which nothing reads.
set(CMAKE_STRIP ${PROJECT_SOURCE_DIR}/packaging/strip-for-package CACHE FILEPATH
    "strip for the installed programs" FORCE)

set(_doc ${CMAKE_INSTALL_DATADIR}/doc/velk)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${_doc})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/60-velk-serial.rules DESTINATION ${_doc}/examples)
# The documents the manual pages name, and the README with the station's set-up.
install(FILES ${PROJECT_SOURCE_DIR}/docs/velkdut.md ${PROJECT_SOURCE_DIR}/docs/serial-trace.md
              ${PROJECT_SOURCE_DIR}/docs/asfound-log.md
              ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${_doc})
install(FILES ${PROJECT_SOURCE_DIR}/share/instruments/README DESTINATION ${_doc}
        RENAME README.instruments)
# The station's settings: a conffile in /etc whatever the prefix (Debian's place for it).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/velk.conf DESTINATION /etc/velk)
# Lintian's notes on what is meant so (texts of the station kept as its operators know them).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME velk)
if(TARGET velksync)
  # Shipped, not enabled: velksync(1) tells how to switch the timer on.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/velksync.service
                ${PROJECT_SOURCE_DIR}/packaging/velksync.timer
          DESTINATION /lib/systemd/system)
endif()
# Debian wants its changelog compressed with the time stamp left out.
set(_changelog ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${_changelog}
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_target(velk_changelog ALL DEPENDS ${_changelog})
install(FILES ${_changelog} DESTINATION ${_doc})

# The manual pages, compressed as Debian installs them (man reads them so anywhere).
set(_programs velktest velktest-early velkdut velkrpt velkbench)
if(TARGET velksync)
  list(APPEND _programs velksync)
endif()
if(TARGET velkweb)
  list(APPEND _programs velkweb)
endif()
foreach(page ${_programs})
  set(_gz ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/docs/${page}.1 > ${_gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/${page}.1)
  list(APPEND _pages ${_gz})
endforeach()
add_custom_target(velk_man_pages ALL DEPENDS ${_pages})
install(FILES ${_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
include(CPack)
