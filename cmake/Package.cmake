# The Debian package: `cpack -G DEB` in the build folder (or the `package` target) writes
# vantrel_<version>_amd64.deb from the install rules: the program folder /usr/lib/vantrel
# with the catalog beside the programs, links in /usr/bin, the desktop entry and icon, the
# manual pages, the user manual and the copyright file. Dependencies come from the
# binaries through dpkg-shlibdeps.
if(WIN32)
  return()
endif()

set(VANTREL_DOC_DIR share/doc/vantrel)
install(FILES ${CMAKE_SOURCE_DIR}/data/debian/copyright DESTINATION ${VANTREL_DOC_DIR})

# Manual pages: the command-line programs' own --help, turned into pages by help2man, with
# what the help does not say from data/man/<program>.h2m; the window program's page is
# written by hand.
find_program(VANTREL_HELP2MAN help2man)
find_program(VANTREL_GZIP gzip)
set(VANTREL_MAN_PAGES)
if(VANTREL_GZIP)
  set(man_out ${CMAKE_BINARY_DIR}/man)
  file(MAKE_DIRECTORY ${man_out})
  add_custom_command(OUTPUT ${man_out}/vantrel.1.gz
    COMMAND ${VANTREL_GZIP} -9nc ${CMAKE_SOURCE_DIR}/data/man/vantrel.1 > ${man_out}/vantrel.1.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/data/man/vantrel.1 VERBATIM)
  list(APPEND VANTREL_MAN_PAGES ${man_out}/vantrel.1.gz)
  if(VANTREL_HELP2MAN AND NOT CMAKE_CROSSCOMPILING)
    foreach(program vantrel-panel vantrel-send vantrel-link)
      if(NOT TARGET ${program})
        continue()
      endif()
      set(include ${CMAKE_SOURCE_DIR}/data/man/${program}.h2m)
      add_custom_command(OUTPUT ${man_out}/${program}.1.gz
        COMMAND ${VANTREL_HELP2MAN} --no-info --no-discard-stderr --section=1
                --version-string=${PROJECT_VERSION} --include=${include}
                --output=${man_out}/${program}.1 $<TARGET_FILE:${program}>
        COMMAND ${VANTREL_GZIP} -9nf ${man_out}/${program}.1
        DEPENDS ${program} ${include} VERBATIM)
      list(APPEND VANTREL_MAN_PAGES ${man_out}/${program}.1.gz)
    endforeach()
  else()
    message(STATUS "No help2man: the package carries the manual page of vantrel only")
  endif()
  add_custom_target(man_pages ALL DEPENDS ${VANTREL_MAN_PAGES})
  install(FILES ${VANTREL_MAN_PAGES} DESTINATION share/man/man1)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vantrel contributors")
set(CPACK_PACKAGE_CONTACT "Vantrel contributors <vantrel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "flight-simulator instrument panel manager")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "flight-simulator instrument panel manager
 Vantrel builds, stores and runs instrument panels for flight simulators on one or
 more monitors: a panel is a named set of instrument programs from a catalog beside
 Vantrel, optional other programs and a background. It switches panels by the aircraft
 the simulator flies and can follow X-Plane or FlightGear itself.
 .
 The package holds the window program, the command-line programs vantrel-panel,
 vantrel-send and vantrel-link, three sample instrument sets, the background program
 and the user manual.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window program and the instruments draw text: a font must be there.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core | fonts-freefont-ttf")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES ON)
# Only what the install rules of the programs give; the tests install nothing.
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
