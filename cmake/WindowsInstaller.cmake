# tarnward.msi beside the programs in the Windows build, made by wixl (Debian's msitools)
# from packaging/windows/tarnward.wxs.
find_program(WIXL_PROGRAM wixl)
if(NOT WIXL_PROGRAM)
  message(STATUS "No wixl (package msitools): tarnward.msi is not built")
  return()
endif()
# wixl takes its source files by relative paths only.
file(RELATIVE_PATH msi_resources ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}/resources/windows)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/bin/tarnward.msi
  COMMAND ${WIXL_PROGRAM} -a x64 -D Version=${PROJECT_VERSION} -D BinDir=bin
          -D ResourceDir=${msi_resources} -o bin/tarnward.msi
          ${CMAKE_SOURCE_DIR}/packaging/windows/tarnward.wxs
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS tarnward tarnward-cli ${CMAKE_SOURCE_DIR}/packaging/windows/tarnward.wxs
          ${CMAKE_BINARY_DIR}/bin/TARNHELP.html ${CMAKE_SOURCE_DIR}/resources/windows/tarnward.ico
  COMMENT "Building tarnward.msi"
  VERBATIM)
add_custom_target(windows_installer ALL DEPENDS ${CMAKE_BINARY_DIR}/bin/tarnward.msi)
