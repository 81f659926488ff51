# The real Linux implementation. Other modules add their services as Linux*.cpp or Qt*.cpp
# files here; the glob picks them up.
file(GLOB TW_PLATFORM_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/Linux*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/Linux*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/Qt*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/Qt*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/DriveMap.cpp ${CMAKE_CURRENT_SOURCE_DIR}/Options.cpp)
add_library(tarnward_platform STATIC ${TW_PLATFORM_SOURCES})
target_link_libraries(tarnward_platform PUBLIC tarnward_platform_api Qt6::Widgets)
