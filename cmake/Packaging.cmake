# What a Linux install adds besides the programs: manual pages, bash completion, and a
# Debian package made by cpack (cpack -G DEB in the build folder).
if(WIN32)
  return()
endif()

# Manual pages, compressed as Debian ships them.
set(man_pages tarnward-cli.1)
if(TARNWARD_BUILD_GUI)
  list(APPEND man_pages tarnward.1)
endif()
set(man_outputs)
foreach(page ${man_pages})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                     COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/docs/man/${page} >
                             ${CMAKE_BINARY_DIR}/man/${page}.gz
                     DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/${page})
  list(APPEND man_outputs ${CMAKE_BINARY_DIR}/man/${page}.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_outputs})
install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/resources/completion/tarnward-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnward)
set(CPACK_PACKAGE_VENDOR TARNWARD)
set(CPACK_PACKAGE_CONTACT "TARNWARD maintainers <maintainers@tarnward.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "guards a desktop user's address books")
set(CPACK_PACKAGE_DESCRIPTION
    "TARNWARD compresses and enciphers every address book (.wab) of the user into a protected file (.qev), turns them back on demand, keeps dated backups and restores them. tarnward is the desktop program (system tray); tarnward-cli does the same without a window.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARNWARD_BUILD_GUI)
  # The window's pictures are SVG, drawn by Qt's SVG plug-in.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
endif()
include(CPack)
