# The Windows build of the Qt program: Vantrel.exe with its icon, version and manifest,
# Qt's libraries and plug-ins beside the programs (or linked in, from a static Qt), and the
# per-user installer.
# Included by the top CMakeLists after the programs and samples are defined.

include(${CMAKE_CURRENT_LIST_DIR}/WindowsQtRuntime.cmake)

if(NOT TARGET vantrel)
  return()
endif()

# A windowed program named as Windows users see it.
set_target_properties(vantrel PROPERTIES OUTPUT_NAME Vantrel WIN32_EXECUTABLE ON)
if(NOT VANTREL_QT_SHARED)
  # A static Qt brings its plug-ins along.
  qt_import_plugins(vantrel
    INCLUDE Qt6::QWindowsIntegrationPlugin Qt6::QWindowsVistaStylePlugin
            Qt6::QICOPlugin Qt6::QJpegPlugin Qt6::QGifPlugin
    EXCLUDE_BY_TYPE generic)
endif()

set(VANTREL_WINDOWS_DATA ${CMAKE_SOURCE_DIR}/data/windows)
set(VANTREL_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
set(VANTREL_VERSION_COMMAS ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
set(VANTREL_MANIFEST ${CMAKE_BINARY_DIR}/Vantrel.manifest)
configure_file(${VANTREL_WINDOWS_DATA}/Vantrel.manifest ${VANTREL_MANIFEST} @ONLY)
configure_file(${VANTREL_WINDOWS_DATA}/Vantrel.rc.in ${CMAKE_BINARY_DIR}/Vantrel.rc @ONLY)
target_sources(vantrel PRIVATE ${CMAKE_BINARY_DIR}/Vantrel.rc)
set_property(SOURCE ${CMAKE_BINARY_DIR}/Vantrel.rc APPEND PROPERTY OBJECT_DEPENDS
  ${VANTREL_MANIFEST} ${VANTREL_WINDOWS_DATA}/vantrel.ico)

# The installer: `cmake --build <build> --target installer` writes
# Vantrel-<version>-setup.exe into the build folder, with NSIS's makensis, from a stripped
# copy of the program folder (installer-stage/).
# The user manual is made by the Linux build (docs/); given here, the installer carries it.
set(VANTREL_MANUAL_PDF "" CACHE FILEPATH "Vantrel Manual.pdf made by a Linux build")
if(VANTREL_MANUAL_PDF AND EXISTS "${VANTREL_MANUAL_PDF}")
  configure_file("${VANTREL_MANUAL_PDF}" "${CMAKE_BINARY_DIR}/bin/Vantrel Manual.pdf" COPYONLY)
endif()
find_program(VANTREL_MAKENSIS makensis)
find_program(VANTREL_STRIP NAMES ${VANTREL_MINGW_TRIPLET}-strip x86_64-w64-mingw32-strip strip)
if(VANTREL_MAKENSIS AND VANTREL_STRIP)
  set(VANTREL_SETUP ${CMAKE_BINARY_DIR}/Vantrel-${PROJECT_VERSION}-setup.exe)
  set(stage ${CMAKE_BINARY_DIR}/installer-stage)
  # Qt's libraries and plug-ins, when they are not linked in.
  set(runtime_listing "")
  if(VANTREL_QT_SHARED)
    set(runtime_listing ${CMAKE_BINARY_DIR}/windows-runtime.txt)
  endif()
  add_custom_command(OUTPUT ${VANTREL_SETUP}
    COMMAND ${CMAKE_COMMAND} -DBIN=${CMAKE_BINARY_DIR}/bin -DSTAGE=${stage} -DSTRIP=${VANTREL_STRIP}
            -DRUNTIME=${runtime_listing}
            -P ${CMAKE_SOURCE_DIR}/cmake/StageWindows.cmake
    COMMAND ${VANTREL_MAKENSIS} -V2 -INPUTCHARSET UTF8
            -DVERSION=${PROJECT_VERSION} -DVERSION_QUAD=${VANTREL_VERSION_QUAD}
            -DSTAGE=${stage} -DSOURCE=${CMAKE_SOURCE_DIR} -DOUTFILE=${VANTREL_SETUP}
            ${VANTREL_WINDOWS_DATA}/Vantrel.nsi
    DEPENDS ${VANTREL_WINDOWS_DATA}/Vantrel.nsi ${CMAKE_SOURCE_DIR}/cmake/StageWindows.cmake
            ${runtime_listing}
            vantrel Scrimlay Popwarden vantrel-panel vantrel-send ${SAMPLE_INSTRUMENT_TARGETS}
    COMMENT "Installer ${VANTREL_SETUP}" VERBATIM)
  add_custom_target(installer DEPENDS ${VANTREL_SETUP})
else()
  message(STATUS "No makensis or strip: no installer target")
endif()
