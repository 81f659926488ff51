# Backup and restore: the pauses and the platform interfaces.
target_link_libraries(tarnward_gui PUBLIC tarnward_platform_api)
