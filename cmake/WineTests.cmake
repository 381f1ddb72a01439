# The Windows build's tests, run under Wine by CTest inside a private network namespace
# (scripts/test-windows.sh makes it; scripts/windows/private-network.sh for one test by hand).
# Every Windows program runs through the emulator, scripts/windows/wine-run.sh with the
# build's own Wine prefix; the driver gives it as
#   -DCMAKE_CROSSCOMPILING_EMULATOR=<source>/scripts/windows/wine-run.sh;<build>/wineprefix
set(VANTREL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH
  "The Wine prefix the emulator runs the Windows programs with")
set(VANTREL_LINUX_STORE_PARITY ${CMAKE_BINARY_DIR}/linux/bin/store_parity CACHE FILEPATH
  "store_parity built for Linux, whose files the Windows build's must equal")
set(WINE_SCRIPTS ${PROJECT_SOURCE_DIR}/scripts/windows)

# The prefix made and its server started inside the namespace before any test, ended after.
add_test(NAME wine_prefix COMMAND ${WINE_SCRIPTS}/wine-prefix.sh ${VANTREL_WINE_PREFIX})
add_test(NAME wine_prefix_end COMMAND ${WINE_SCRIPTS}/wine-prefix.sh ${VANTREL_WINE_PREFIX} --end)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 600)
set_tests_properties(wine_prefix_end PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)

# A test program passes only on its main's closing line (support/win32/TestMain.cpp: tests
# ran, none was skipped, all passed). CTest then looks at the output alone: the emulator
# names any other exit status of the last try, and that fails the test even so.
function(wine_test_program target)
  set_tests_properties(${target} PROPERTIES
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin TIMEOUT 900 FIXTURES_REQUIRED wine
    PASS_REGULAR_EXPRESSION "all [1-9][0-9]* tests ran and passed"
    FAIL_REGULAR_EXPRESSION "wine-run: .* ended with status")
endfunction()

# After the test programs: the store's files against Linux's, the instrument kit as an
# author for Windows gets it, and the whole program from its installer.
function(wine_script_tests)
  add_test(NAME store_parity_linux_windows COMMAND ${WINE_SCRIPTS}/store-parity.sh
    ${PROJECT_SOURCE_DIR}/tests/parity/fixture ${CMAKE_BINARY_DIR} ${VANTREL_WINE_PREFIX}
    ${VANTREL_LINUX_STORE_PARITY})
  get_filename_component(qt_prefix "${Qt6_DIR}/../../.." ABSOLUTE)
  add_test(NAME kit_example_windows COMMAND ${WINE_SCRIPTS}/kit-example.sh
    ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${VANTREL_WINE_PREFIX} ${qt_prefix})
  add_test(NAME windows_program COMMAND ${WINE_SCRIPTS}/program-test.sh
    ${CMAKE_BINARY_DIR} ${VANTREL_WINE_PREFIX})
  set_tests_properties(store_parity_linux_windows kit_example_windows windows_program
    PROPERTIES FIXTURES_REQUIRED wine RUN_SERIAL ON)
  set_tests_properties(store_parity_linux_windows PROPERTIES TIMEOUT 300)
  set_tests_properties(kit_example_windows PROPERTIES TIMEOUT 900)
  set_tests_properties(windows_program PROPERTIES TIMEOUT 1500)
endfunction()
