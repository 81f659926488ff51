# backup and restore: the sequences, the run and the engine live in the desktop library.
target_link_libraries(tarnward-cli PRIVATE tarnward_gui)
