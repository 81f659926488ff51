# The file-system fake alone, without Qt: for the test suites, the engine's benchmarks
# (also when the suites are not built) and, by its sources, the fuzzers.
include_guard(GLOBAL)
add_library(tarnward_fake_files STATIC ${CMAKE_CURRENT_LIST_DIR}/FakeFileSystem.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/FakeFileSystemHost.cpp)
target_include_directories(tarnward_fake_files PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
if(WIN32)
  target_link_libraries(tarnward_fake_files PUBLIC tarnward_platform_win32)
else()
  target_link_libraries(tarnward_fake_files PUBLIC tarnward_platform_linux)
endif()
