# Helpers shared by every folder's CMakeLists.

# Adds the CMakeLists of every sub-folder of the current folder, in name order,
# with the names in FIRST before the rest and none of those in SKIP.
function(harmora_add_subdirs)
  cmake_parse_arguments(A "" "" "FIRST;SKIP" ${ARGN})
  foreach(d ${A_FIRST})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT children)
  foreach(c ${children})
    get_filename_component(d ${c} DIRECTORY)
    if(NOT d IN_LIST A_FIRST AND NOT d IN_LIST A_SKIP)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()

# A deliverable module: <Name>.so in bin/, no lib prefix, only its exports visible.
function(harmora_module name)
  add_library(${name} SHARED ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
endfunction()

# A GoogleTest program registered with CTest; it runs from bin/ so that it finds the modules.
# PREFIX goes before its tests' names (a second build of the same tests). SERIAL tests run
# while no other test runs: they drive the real program against real-time limits.
function(harmora_test name)
  cmake_parse_arguments(A "SERIAL" "PREFIX" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main ${A_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(props ENVIRONMENT "HARMORA_BIN=${HARMORA_BIN}")
  if(A_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} WORKING_DIRECTORY ${HARMORA_BIN} TEST_PREFIX "${A_PREFIX}"
    PROPERTIES ${props} DISCOVERY_TIMEOUT 60)
endfunction()

# A Google Benchmark program in bench/; its main is HM_BENCH_MAIN() of bench/common/BenchKit.h,
# and scripts/bench runs every program this makes.
function(harmora_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE benchkit benchmark::benchmark ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
