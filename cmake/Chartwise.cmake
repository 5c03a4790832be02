include(GoogleTest)

set(CHARTWISE_WARNINGS -Wall -Wextra)

# chartwise_library(<name> [LINKS ...])
# One library per folder; sources are the folder's own .cpp files so that
# adding a file never means editing a shared list.
function(chartwise_library name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${CHARTWISE_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# chartwise_tests(<library>) builds tests/*.cpp of the current folder into
# one test binary run by CTest, offscreen, with the shared test main.
function(chartwise_tests library)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
  if(NOT sources)
    return()
  endif()
  set(test_name ${library}_tests)
  add_executable(${test_name} ${sources})
  target_compile_options(${test_name} PRIVATE ${CHARTWISE_WARNINGS})
  target_compile_definitions(${test_name} PRIVATE
    TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    CHARTWISE_PROGRAM_DIR="${CHARTWISE_BIN_DIR}")
  target_link_libraries(${test_name} PRIVATE ${library} chartwise_test_main ${ARG_LINKS})
  gtest_discover_tests(${test_name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0"
    DISCOVERY_TIMEOUT 60)
endfunction()

# chartwise_program(<name> <dir> sources...) puts an executable into the program folder.
function(chartwise_program name dir)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE ${CHARTWISE_WARNINGS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})
endfunction()

# chartwise_fuzz(<name> <sources...> [LINKS ...]) builds a libFuzzer target
# into the build's fuzz folder, where the run scripts look for it.
function(chartwise_fuzz name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  target_compile_options(${name} PRIVATE ${CHARTWISE_WARNINGS} -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()
