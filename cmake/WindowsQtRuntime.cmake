# Qt for Windows as shared libraries: one copy in bin/ for every program that uses it, laid
# out as the installed program folder is.
#   bin/Qt6*.dll and the compiler's libraries they need (Vantrel.exe, Scrimlay.exe);
#   bin/platforms/, bin/styles/, bin/imageformats/: the plug-ins, where Qt looks beside a
#     program;
#   bin/Instruments_<set>/qt.conf: an instrument one folder down takes its plug-ins from
#     the program folder; its libraries it finds through the PATH that Vantrel.exe gives
#     the programs it starts.
# Also writes windows-runtime.txt, these files relative to bin/, one a line: the installer
# carries exactly them (cmake/StageWindows.cmake).
# Included by cmake/WindowsProgram.cmake; a static Qt needs none of it.

set(VANTREL_QT_SHARED OFF)
get_target_property(qt_core_type Qt6::Core TYPE)
if(NOT qt_core_type STREQUAL "SHARED_LIBRARY")
  return()
endif()
set(VANTREL_QT_SHARED ON)

set(bin ${CMAKE_BINARY_DIR}/bin)
set(runtime_files)

# The file an imported Qt target stands for, in whichever configuration Qt was built.
function(vantrel_imported_file target out)
  get_target_property(configs ${target} IMPORTED_CONFIGURATIONS)
  foreach(config ${configs} NOCONFIG)
    get_target_property(location ${target} IMPORTED_LOCATION_${config})
    if(location)
      set(${out} ${location} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "No file for ${target}")
endfunction()

foreach(target Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network)
  vantrel_imported_file(${target} dll)
  get_filename_component(name ${dll} NAME)
  configure_file(${dll} ${bin}/${name} COPYONLY)
  list(APPEND runtime_files ${name})
endforeach()

set(plugins
  platforms Qt6::QWindowsIntegrationPlugin
  styles Qt6::QWindowsVistaStylePlugin
  imageformats Qt6::QICOPlugin
  imageformats Qt6::QJpegPlugin
  imageformats Qt6::QGifPlugin)
while(plugins)
  list(POP_FRONT plugins folder target)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "The Qt for Windows lacks the plug-in ${target}")
  endif()
  vantrel_imported_file(${target} dll)
  get_filename_component(name ${dll} NAME)
  configure_file(${dll} ${bin}/${folder}/${name} COPYONLY)
  list(APPEND runtime_files ${folder}/${name})
endwhile()

# What Qt's libraries link of the compiler's (the programs themselves carry their own).
foreach(name libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll zlib1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
    OUTPUT_VARIABLE dll OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${dll}" OR NOT EXISTS "${dll}")
    message(FATAL_ERROR "The compiler has no ${name} for Qt's libraries")
  endif()
  configure_file(${dll} ${bin}/${name} COPYONLY)
  list(APPEND runtime_files ${name})
endforeach()

file(GLOB sets LIST_DIRECTORIES true RELATIVE ${bin} ${bin}/Instruments_*)
foreach(set ${sets})
  if(IS_DIRECTORY ${bin}/${set})
    file(CONFIGURE OUTPUT ${bin}/${set}/qt.conf CONTENT "[Paths]\nPrefix = ..\nPlugins = .\n")
    list(APPEND runtime_files ${set}/qt.conf)
  endif()
endforeach()

list(JOIN runtime_files "\n" listing)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/windows-runtime.txt CONTENT "${listing}\n")
