# The main window's run calls the crypto engine with the pass phrases of the settings;
# discovery finds the folder and the state.
target_link_libraries(tarnward_gui PUBLIC tarnward_engine tarnward_settings tarnward_discovery tarnward_sysinfo)
