# Installs the built program under a fresh prefix and checks what lands there:
#   cmake -DBUILD_DIR=<build> -DPREFIX=<empty dir> -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

set(expected
  bin/mentaro
  share/applications/vn.norvane.mentaro.desktop
  share/icons/hicolor/scalable/apps/vn.norvane.mentaro.svg)
foreach(size 16 24 32 48 64 128 256 512)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/vn.norvane.mentaro.png)
endforeach()
foreach(path ${expected})
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "missing after install: ${path}")
  endif()
endforeach()
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(LENGTH installed count)
list(LENGTH expected wanted)
if(NOT count EQUAL wanted)
  message(FATAL_ERROR "unexpected files installed: ${installed}")
endif()

execute_process(COMMAND test -x "${PREFIX}/bin/mentaro" RESULT_VARIABLE not_executable)
if(not_executable)
  message(FATAL_ERROR "bin/mentaro is not executable")
endif()

# The entry starts the program under this prefix, with its icon.
file(READ "${PREFIX}/share/applications/vn.norvane.mentaro.desktop" entry)
foreach(line "[Desktop Entry]" "Type=Application" "Name=Tavira AI"
             "Exec=\"${PREFIX}/bin/mentaro\"" "Icon=vn.norvane.mentaro" "Terminal=false")
  string(FIND "${entry}" "${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "desktop entry lacks ${line}:\n${entry}")
  endif()
endforeach()
find_program(VALIDATE desktop-file-validate)
if(VALIDATE)
  execute_process(COMMAND ${VALIDATE} "${PREFIX}/share/applications/vn.norvane.mentaro.desktop"
                  RESULT_VARIABLE invalid OUTPUT_VARIABLE why ERROR_VARIABLE why)
  if(invalid)
    message(FATAL_ERROR "desktop entry is not valid: ${why}")
  endif()
endif()
file(REMOVE_RECURSE "${PREFIX}")
