# What every build of this tree shares (the program's and the fuzz targets'): the include
# root of each layer, and the warnings and sanitizers that every target of ours gets.

get_filename_component(VANTREL_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

option(VANTREL_WERROR "Treat warnings as errors (CI turns this on)" OFF)
option(VANTREL_SANITIZE "Build every target with the address and undefined-behaviour sanitizers" OFF)

# Each folder of src/ gets an include root of its own in the build folder, holding one
# forwarding header per header of the folder ("store/Panel.h" leads to src/store/Panel.h).
# A target sees the roots of the layers it links and no other, so an include of a layer
# above it is not found and fails the build. The forwarders name their header by a relative
# path, so a build inside the tree compiles the same text wherever the tree lies.
function(vantrel_include_root target folder)
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${VANTREL_SOURCE_ROOT}/src/${folder}/*.h)
  foreach(header ${headers})
    file(RELATIVE_PATH name ${VANTREL_SOURCE_ROOT}/src ${header})
    get_filename_component(at ${root}/${name} DIRECTORY)
    file(RELATIVE_PATH back ${at} ${header})
    # Written only when it changes, so a new configure rebuilds nothing.
    file(CONFIGURE OUTPUT ${root}/${name} CONTENT "#pragma once\n#include \"${back}\"\n")
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# The one warning set of the tree. GoogleTest's and Qt's headers come in as system headers,
# so their own warnings stay out of it.
function(vantrel_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /utf-8 $<$<BOOL:${VANTREL_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
                                             -Wcast-qual -Wformat=2 -Wimplicit-fallthrough
                                             -Wshadow $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual>
                                             $<$<BOOL:${VANTREL_WERROR}>:-Werror>)
    # The Windows headers' own macros (INVALID_HANDLE_VALUE, MAKEINTRESOURCE) cast the old
    # way inside our code, so the cast check holds on the other systems only.
    if(NOT WIN32)
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>)
    endif()
  endif()
endfunction()

function(vantrel_sanitizers target)
  if(NOT VANTREL_SANITIZE)
    return()
  endif()
  set(flags -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(${target} PRIVATE ${flags})
  get_target_property(type ${target} TYPE)
  if(type MATCHES "EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY")
    target_link_options(${target} PRIVATE ${flags})
  endif()
endfunction()

# Gives every target that this tree defines (not GoogleTest's, built from its sources for
# Windows) the warnings and the sanitizers: called once at the end of the top CMakeLists,
# so targets that a folder adds later are covered without a line of their own.
function(vantrel_apply_to_all_targets)
  set(folders ${CMAKE_CURRENT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    file(RELATIVE_PATH inside ${VANTREL_SOURCE_ROOT} ${folder})
    if(inside MATCHES "^\\.\\./" OR IS_ABSOLUTE "${inside}")
      continue()
    endif()
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      get_target_property(imported ${target} IMPORTED)
      if(imported OR NOT type MATCHES "EXECUTABLE|LIBRARY" OR type STREQUAL "INTERFACE_LIBRARY")
        continue()
      endif()
      vantrel_warnings(${target})
      vantrel_sanitizers(${target})
    endforeach()
  endwhile()
endfunction()
