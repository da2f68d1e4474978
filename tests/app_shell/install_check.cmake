cmake_minimum_required(VERSION 3.25)
# Installs the build into a fresh prefix and checks that the three programs,
# the desktop entry and its icon land where a desktop looks for them.
# cmake -DBUILD=<build dir> -DPREFIX=<scratch prefix> -P install_check.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} RESULT_VARIABLE status OUTPUT_QUIET)
if(status)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(file bin/vemora bin/vemora-say bin/vemora-serve share/applications/vemora.desktop
             share/icons/hicolor/scalable/apps/vemora.svg)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(STRINGS ${PREFIX}/share/applications/vemora.desktop entry)
# "Open with" hands it a text file.
foreach(line "Type=Application" "Exec=vemora %f" "MimeType=text/plain;" "Icon=vemora" "Terminal=false")
  if(NOT line IN_LIST entry)
    message(FATAL_ERROR "the desktop entry lacks ${line}")
  endif()
endforeach()
# The installed programs start (they carry their modules within).
foreach(program vemora-serve vemora-say)
  execute_process(COMMAND ${PREFIX}/bin/${program} --help RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status)
    message(FATAL_ERROR "${program} --help failed: ${status}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
