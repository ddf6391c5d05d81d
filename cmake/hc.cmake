# Shared helpers for the project's CMake files.

# hc_test(NAME SOURCES... LIBS lib...): a GoogleTest executable registered with CTest.
function(hc_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE HC_SOURCE_DIR="${PROJECT_SOURCE_DIR}" HC_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_TIMEOUT 60)
endfunction()

# hc_fuzz(NAME SOURCE LIBS lib...): a libFuzzer target. In an ordinary build it is
# linked with the replay driver and registered as a test that runs every saved
# input under fuzz/corpus/NAME; with HC_FUZZ=ON (clang) it is a real fuzzer.
function(hc_fuzz name source)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  if(HC_FUZZ)
    add_executable(fuzz_${name} ${source})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  else()
    add_executable(fuzz_${name} ${source} ${PROJECT_SOURCE_DIR}/fuzz/replay.cpp)
    add_test(NAME fuzz_replay.${name}
             COMMAND fuzz_${name} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  endif()
  target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
endfunction()
