# encrypt and decrypt: the run lives in the desktop library.
target_link_libraries(tarnward-cli PRIVATE tarnward_gui tarnward_platform)
