# What a Linux install adds besides the programs: manual pages, bash completion, the
# copyright and the changelog, and a Debian package made by cpack (scripts/package.sh).
if(WIN32)
  return()  # the Windows installer: cmake/WindowsInstaller.cmake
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
# Where the bash-completion package loads it from on demand.
install(FILES ${CMAKE_SOURCE_DIR}/resources/completion/tarnward-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The package's version is the changelog's latest entry, whose upstream part must be the
# project's: one place says what the package is.
set(changelog ${CMAKE_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
file(STRINGS ${changelog} changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^tarnward \\(([^)-]+)-([^)]+)\\) ")
  message(FATAL_ERROR "packaging/changelog: the first line is not 'tarnward (VERSION-REVISION) ...'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog: the latest entry is ${CMAKE_MATCH_1}, the project "
                      "${PROJECT_VERSION}; add an entry for ${PROJECT_VERSION}")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
                   COMMAND gzip -9nc ${changelog} > ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
                   DEPENDS ${changelog})
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright
              ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tarnward)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnward)
set(CPACK_PACKAGE_VENDOR TARNWARD)
set(CPACK_PACKAGE_CONTACT "TARNWARD maintainers <maintainers@tarnward.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "guards a desktop user's address books")
# Lines under 80 characters, as Debian's tools show them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "TARNWARD compresses and enciphers every address book (.wab) of the user\n"
       "into a protected file (.qev) that no other program can read, turns them\n"
       "back on demand, keeps dated backups and restores them.\n"
       "\n"
       "tarnward is the desktop program: a small window, then an icon in the\n"
       "system tray whose menu protects or unprotects every book at once, while a\n"
       "watch timer keeps the plain book away. tarnward-cli does the same without\n"
       "a window, and also protects, unprotects or checks single files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
# The same modes whatever the umask of the build.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(TARNWARD_BUILD_GUI)
  # The window's pictures are SVG, drawn by Qt's SVG plug-in.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
endif()
include(CPack)
