# The main window's run calls the crypto engine; discovery finds the folder and state.
target_link_libraries(tarnward_gui PUBLIC tarnward_engine tarnward_discovery tarnward_sysinfo)
