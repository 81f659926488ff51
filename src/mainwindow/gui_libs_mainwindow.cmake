# The main window's run calls the crypto engine.
target_link_libraries(tarnward_gui PUBLIC tarnward_engine)
