# Shows that the layers hold in the build itself: every probe of PROBES_OK (a layer's
# library including headers of its own layer and the layers below) builds, and every probe
# of PROBES_UP (a layer's library including one header of a layer above it) fails because
# that header is not found. Also refuses includes that climb out of their folder ("../"),
# which would get round the include roots.
#   cmake -DBUILD_DIR=... -DCONFIG=... -DSOURCE_DIR=... -DPROBES_OK=... -DPROBES_UP=...
#         -P check_layers.cmake
# The lists are separated by commas; PROBES_UP items are <target>=<header>.
string(REPLACE "," ";" PROBES_OK "${PROBES_OK}")
string(REPLACE "," ";" PROBES_UP "${PROBES_UP}")
set(failed "")

file(GLOB_RECURSE sources ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h)
foreach(source ${sources})
  file(STRINGS ${source} climbing REGEX "^[ \t]*#[ \t]*include[ \t]*\"\\.\\./")
  if(climbing)
    file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
    string(APPEND failed "${name}: an include climbs out of its folder: ${climbing}\n")
  endif()
endforeach()

function(build_probe target result_var output_var)
  set(args --build ${BUILD_DIR} --target ${target})
  if(CONFIG)
    list(APPEND args --config ${CONFIG})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} ${args} RESULT_VARIABLE result OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${out}" PARENT_SCOPE)
endfunction()

foreach(target ${PROBES_OK})
  build_probe(${target} result out)
  if(result EQUAL 0)
    message(STATUS "${target}: builds")
  else()
    string(APPEND failed "${target} should build but does not:\n${out}\n")
  endif()
endforeach()

foreach(probe ${PROBES_UP})
  string(REPLACE "=" ";" parts ${probe})
  list(GET parts 0 target)
  list(GET parts 1 header)
  build_probe(${target} result out)
  string(REPLACE "." "\\." header_re "${header}")
  if(result EQUAL 0)
    string(APPEND failed "${target}: including ${header} builds, but that layer lies above\n")
  elseif(NOT out MATCHES "${header_re}[^\n]*(No such file|not found|[Cc]annot open)")
    string(APPEND failed "${target} failed, but not for want of ${header}:\n${out}\n")
  else()
    message(STATUS "${target}: ${header} is not found")
  endif()
endforeach()

if(failed)
  message(FATAL_ERROR "${failed}")
endif()
