# Installs the build into a fresh prefix and checks the tree a user gets:
# one program folder <prefix>/lib/vantrel with the programs and the sample sets beside
# them, links in <prefix>/bin, the desktop entry and the icon.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

set(programs vantrel vantrel-panel)
foreach(optional vantrel-send vantrel-link)
  if(EXISTS "${BUILD_DIR}/bin/${optional}")
    list(APPEND programs ${optional})
  endif()
endforeach()
set(expected share/applications/vantrel.desktop share/icons/hicolor/scalable/apps/vantrel.svg
  lib/vantrel/Scrimlay.exe lib/vantrel/Popwarden.exe share/doc/vantrel/copyright)
# The manual pages and the user manual, where the build made them.
file(GLOB pages RELATIVE "${BUILD_DIR}/man" "${BUILD_DIR}/man/*.1.gz")
foreach(page ${pages})
  list(APPEND expected share/man/man1/${page})
endforeach()
if(EXISTS "${BUILD_DIR}/docs/Vantrel Manual.pdf")
  list(APPEND expected "lib/vantrel/Vantrel Manual.pdf")
endif()
foreach(p ${programs})
  list(APPEND expected lib/vantrel/${p} bin/${p})
endforeach()
foreach(entry
    Brantic/P@Airspeed Brantic/P@Attitude Brantic/P@Altimeter Brantic/N@Heading
    Brantic/E@Tachometer Brantic/A@Annunciator
    Halvery/P@VertSpeed Halvery/E@N1Gauge Halvery/M@Clock
    Ordane/E@FuelQty Ordane/E@OilGauge Ordane/E@ElecGauge Ordane/M@Suction)
  string(REGEX REPLACE "^.*/.@" "" stem "${entry}")
  string(REGEX REPLACE "/.*$" "" set "${entry}")
  list(APPEND expected lib/vantrel/Instruments_${entry}.exe lib/vantrel/Instruments_${entry}.ini
    lib/vantrel/Instruments_${set}/${stem}.png)
endforeach()

# The instrument kit: its headers, libraries, CMake package and example project.
list(APPEND expected include/vantrel/Instrument.h include/vantrel/InstrumentWindow.h
  lib/libvantrel-instrument.a lib/libvantrel-instrument-qt.a
  lib/cmake/VantrelInstrument/VantrelInstrumentConfig.cmake
  lib/cmake/VantrelInstrument/VantrelInstrumentConfigVersion.cmake
  lib/cmake/VantrelInstrument/VantrelInstrumentTargets.cmake
  lib/cmake/VantrelInstrument/VantrelInstrumentQtTargets.cmake
  share/vantrel/examples/instrument/CMakeLists.txt
  share/vantrel/examples/instrument/E@RpmGauge.ini
  share/vantrel/examples/instrument/RpmGauge.cpp)
file(GLOB kit_target_files RELATIVE "${PREFIX}" "${PREFIX}/lib/cmake/VantrelInstrument/VantrelInstrument*Targets-*.cmake")
list(APPEND expected ${kit_target_files})

set(problems)
foreach(f ${expected})
  if(NOT EXISTS "${PREFIX}/${f}")
    list(APPEND problems "missing ${f}")
  endif()
endforeach()
foreach(p ${programs})
  if(NOT IS_SYMLINK "${PREFIX}/bin/${p}")
    list(APPEND problems "bin/${p} is not a link")
  else()
    file(READ_SYMLINK "${PREFIX}/bin/${p}" target)
    if(NOT target STREQUAL "../lib/vantrel/${p}")
      list(APPEND problems "bin/${p} points to ${target}")
    endif()
  endif()
endforeach()
# Nothing else: a stray file in the program folder would be listed as part of a set.
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" LIST_DIRECTORIES false "${PREFIX}/*")
foreach(f ${installed})
  list(FIND expected "${f}" at)
  if(at EQUAL -1)
    list(APPEND problems "unexpected ${f}")
  endif()
endforeach()
if(problems)
  string(REPLACE ";" "\n  " text "${problems}")
  message(FATAL_ERROR "install tree:\n  ${text}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "install tree as expected: ${programs}")
