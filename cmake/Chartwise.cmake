include(GoogleTest)

set(CHARTWISE_WARNINGS -Wall -Wextra)

# chartwise_library(<name> [LINKS ...])
# One library per folder; sources are the folder's own .cpp files so that
# adding a file never means editing a shared list.
function(chartwise_library name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/*.hpp ${CMAKE_CURRENT_SOURCE_DIR}/*.inc)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${CHARTWISE_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# The static libraries the folders below `dir` define, apps and test mains included.
function(chartwise_collect_libraries dir out)
  set(found "")
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    chartwise_collect_libraries(${subdir} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# chartwise_check_layers() fails the configure step when the links of the
# project's static libraries (the folder libraries, the programs' dialog and
# shell libraries, the test main) form a cycle (printed as its path), or when
# a library's source or header includes a header of another library it does
# not link (directly or through the libraries it links), whether the include
# is quoted, in angle brackets, relative to the including file or with ".."
# inside it; an include through a macro, which the check cannot follow, is
# refused too. The folders then stay layers whose arrows run one way. It
# also writes static_links.txt for the test that compares the archives'
# symbols with the same links.
function(chartwise_check_layers)
  chartwise_collect_libraries(${CMAKE_SOURCE_DIR} libs)
  # A folder belongs to every library that has a source in it.
  foreach(lib IN LISTS libs)
    get_target_property(sources ${lib} SOURCES)
    get_target_property(lib_source_dir ${lib} SOURCE_DIR)
    set(scanned_${lib} "")
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${lib_source_dir} NORMALIZE OUTPUT_VARIABLE full)
      cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${full}" NORMALIZE inside)
      if(NOT inside OR NOT EXISTS ${full})
        continue()
      endif()
      list(APPEND scanned_${lib} ${full})
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${full})
      get_filename_component(folder "${relative}" DIRECTORY)
      string(MAKE_C_IDENTIFIER "${folder}" key)
      if(NOT lib IN_LIST owner_${key})
        list(APPEND owner_${key} ${lib})
      endif()
    endforeach()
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
    # The programs' trees stand side by side on the shared layers: the tools
    # never reach into the viewer, nor the viewer into the tools, and the
    # shared layers into neither; of the programs' own libraries (apps/) the
    # viewer reaches only Chartwise's.
    get_target_property(lib_dir ${lib} SOURCE_DIR)
    file(RELATIVE_PATH lib_dir ${CMAKE_SOURCE_DIR} ${lib_dir})
    set(barred "")
    if(lib_dir MATCHES "^tools(/|$)")
      set(barred "viewer" "apps")
    elseif(lib_dir MATCHES "^viewer(/|$)")
      set(barred "tools" "apps")
    elseif(NOT lib_dir MATCHES "^apps(/|$)")
      set(barred "viewer" "tools" "apps")
    endif()
    foreach(next IN LISTS reach)
      get_target_property(next_dir ${next} SOURCE_DIR)
      file(RELATIVE_PATH next_dir ${CMAKE_SOURCE_DIR} ${next_dir})
      string(REGEX REPLACE "/.*" "" next_top "${next_dir}")
      if(lib_dir MATCHES "^viewer(/|$)" AND next_dir MATCHES "^apps/chartwise(/|$)")
        continue()
      endif()
      if(next_top IN_LIST barred)
        set(path ${next})
        set(node ${next})
        while(NOT node STREQUAL lib)
          set(node ${from_${node}})
          list(PREPEND path ${node})
        endwhile()
        list(JOIN path " → " way)
        message(FATAL_ERROR "The library ${lib} (${lib_dir}) reaches ${next} of ${next_dir}, "
                            "which its tree may not use: ${way}")
      endif()
    endforeach()
    list(JOIN reach " " reach_text)
    string(APPEND link_table "${lib} $<TARGET_FILE:${lib}> ${reach_text}\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/static_links.txt CONTENT "${link_table}")
  foreach(lib IN LISTS libs)
    foreach(source IN LISTS scanned_${lib})
      get_filename_component(source_dir ${source} DIRECTORY)
      file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include")
      foreach(line IN LISTS includes)
        if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
          message(FATAL_ERROR "${source} (library ${lib}) includes through a macro (${line}), "
                              "which the layer check cannot follow: name the header")
        endif()
        string(REGEX REPLACE "^[^<\"]*[<\"]([^>\"]+)[>\"].*$" "\\1" header "${line}")
        # A quoted name is looked for beside the including file first, as
        # the compiler does; then, like a name in angle brackets, from the
        # top of the tree.
        cmake_path(SET resolved NORMALIZE "${header}")
        if(line MATCHES "\"" AND EXISTS ${source_dir}/${header})
          get_filename_component(full ${source_dir}/${header} REALPATH)
          file(RELATIVE_PATH resolved ${CMAKE_SOURCE_DIR} ${full})
        endif()
        get_filename_component(header_dir "${resolved}" DIRECTORY)
        string(MAKE_C_IDENTIFIER "${header_dir}" key)
        if(NOT DEFINED owner_${key} OR lib IN_LIST owner_${key})
          continue()
        endif()
        set(linked FALSE)
        foreach(owner IN LISTS owner_${key})
          if(owner IN_LIST reach_${lib})
            set(linked TRUE)
          endif()
        endforeach()
        if(NOT linked)
          if(NOT resolved STREQUAL header)
            set(header "${header} (${resolved})")
          endif()
          list(JOIN owner_${key} ", " owners)
          message(FATAL_ERROR "${source} (library ${lib}) includes ${header} of the library ${owners}, "
                              "which ${lib} does not link")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

# chartwise_tests(<library> [LINKS ...] [SERIAL <test>...]) builds tests/*.cpp
# of the current folder into one test binary run by CTest, offscreen, with
# the shared test main. The SERIAL tests (gtest names or patterns) measure
# wall-clock time: CTest runs each of them with nothing else beside it, so a
# busy parallel run cannot make them fail by chance.
function(chartwise_tests library)
  cmake_parse_arguments(ARG "" "" "LINKS;SERIAL" ${ARGN})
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
  set(environment "QT_QPA_PLATFORM=offscreen")
  if(NOT ARG_SERIAL)
    gtest_discover_tests(${test_name}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "${environment}"
      DISCOVERY_TIMEOUT 60)
    return()
  endif()
  list(JOIN ARG_SERIAL ":" serial)
  gtest_discover_tests(${test_name}
    DISCOVERY_MODE PRE_TEST
    TEST_FILTER "-${serial}"
    PROPERTIES ENVIRONMENT "${environment}"
    DISCOVERY_TIMEOUT 60)
  gtest_discover_tests(${test_name}
    DISCOVERY_MODE PRE_TEST
    TEST_FILTER "${serial}"
    PROPERTIES ENVIRONMENT "${environment}" RUN_SERIAL TRUE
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
