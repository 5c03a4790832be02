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
  file(RELATIVE_PATH dir ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(TARGET ${name} PROPERTY CHARTWISE_DIR ${dir})
  set_property(GLOBAL APPEND PROPERTY CHARTWISE_LIBRARIES ${name})
endfunction()

# chartwise_check_layers() fails the configure step when the libraries'
# links form a cycle (printed as its path), or when a library includes a
# header of another library it does not link (directly or through the
# libraries it links), whether the include is quoted, in angle brackets or
# relative to the including file: the folders then stay layers whose arrows
# run one way. It also writes static_links.txt for the test that compares
# the archives' symbols with the same links.
function(chartwise_check_layers)
  get_property(libs GLOBAL PROPERTY CHARTWISE_LIBRARIES)
  foreach(lib IN LISTS libs)
    get_target_property(dir ${lib} CHARTWISE_DIR)
    string(MAKE_C_IDENTIFIER "${dir}" key)
    set(owner_${key} ${lib})
  endforeach()
  set(link_table "")
  foreach(lib IN LISTS libs)
    # Breadth first, remembering where each library was reached from, so a
    # link back to `lib` can be told as the shortest way round.
    set(reach "")
    set(queue ${lib})
    while(queue)
      list(POP_FRONT queue node)
      get_target_property(links ${node} LINK_LIBRARIES)
      if(NOT links)
        continue()
      endif()
      foreach(next IN LISTS links)
        if(NOT next IN_LIST libs)
          continue()
        endif()
        if(next STREQUAL lib)
          set(path ${node})
          while(NOT node STREQUAL lib)
            set(node ${from_${node}})
            list(PREPEND path ${node})
          endwhile()
          list(APPEND path ${lib})
          list(JOIN path " → " cycle)
          message(FATAL_ERROR "The library links form a cycle: ${cycle}")
        endif()
        if(NOT next IN_LIST reach)
          list(APPEND reach ${next})
          set(from_${next} ${node})
          list(APPEND queue ${next})
        endif()
      endforeach()
    endwhile()
    set(reach_${lib} ${reach})
    list(JOIN reach " " reach_text)
    string(APPEND link_table "${lib} $<TARGET_FILE:${lib}> ${reach_text}\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/static_links.txt CONTENT "${link_table}")
  foreach(lib IN LISTS libs)
    get_target_property(sources ${lib} SOURCES)
    foreach(source IN LISTS sources)
      get_filename_component(source_dir ${source} DIRECTORY)
      file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[^<\"]*[<\"]([^>\"]+)[>\"].*$" "\\1" header "${line}")
        # A quoted name is looked for beside the including file first, as
        # the compiler does; then, like a name in angle brackets, from the
        # top of the tree.
        set(resolved ${header})
        if(line MATCHES "\"" AND EXISTS ${source_dir}/${header})
          get_filename_component(full ${source_dir}/${header} REALPATH)
          file(RELATIVE_PATH resolved ${CMAKE_SOURCE_DIR} ${full})
        endif()
        get_filename_component(header_dir "${resolved}" DIRECTORY)
        string(MAKE_C_IDENTIFIER "${header_dir}" key)
        if(DEFINED owner_${key})
          set(owner ${owner_${key}})
          if(NOT owner STREQUAL lib AND NOT owner IN_LIST reach_${lib})
            if(NOT resolved STREQUAL header)
              set(header "${header} (${resolved})")
            endif()
            message(FATAL_ERROR "${source} (library ${lib}) includes ${header} of the library ${owner}, "
                                "which ${lib} does not link")
          endif()
        endif()
      endforeach()
    endforeach()
  endforeach()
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
