# The unit-test programs the build makes and registers with CTest, all of them when empty
# (scripts/test.sh --rest builds only those that hold what the sanitizer run leaves out).
# The others stay defined, outside the default build.
set(QUORLIN_TEST_PROGRAMS "" CACHE STRING "Unit-test programs to build (every one when empty)")

# With clang, the headers nearly every test file includes are compiled once for all test
# programs built at -Og under the sanitizers (an oracle's programs, built as the libraries
# are, compile their own): each test file then spends a quarter less time compiling. The
# precompiled headers come from a program of their own, so that no test program's
# definitions enter them. (g++ 12 inlines std::string differently behind them and reports
# false array bounds in a few tests.)
set(QUORLIN_TEST_PCH OFF)
if(QUORLIN_BUILD_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(QUORLIN_TEST_PCH ON)
endif()
set(QUORLIN_TEST_HEADERS <gtest/gtest.h> <algorithm> <atomic> <chrono> <cmath> <cstring>
    <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream>
    <string> <thread> <vector>)
if(QUORLIN_TEST_PCH)
  add_executable(quorlin_test_headers EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/TestHeaders.cpp)
  target_link_libraries(quorlin_test_headers PRIVATE GTest::gtest)
  target_precompile_headers(quorlin_test_headers PRIVATE ${QUORLIN_TEST_HEADERS})
  if(QUORLIN_SANITIZE)
    target_compile_options(quorlin_test_headers PRIVATE -Og)
  endif()
endif()

# quorlin_add_tests(NAME [ORACLE] SOURCES... LIBS lib...)
# Builds one test program from a folder's tests/ and registers its cases with CTest.
# ORACLE: the program's own files compute what every view must read (a sweep's oracle),
# and are built as the libraries are.
function(quorlin_add_tests name)
  if(NOT QUORLIN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "ORACLE" "" "SOURCES;LIBS" ${ARGN})
  set(left_out FALSE)
  if(QUORLIN_TEST_PROGRAMS AND NOT name IN_LIST QUORLIN_TEST_PROGRAMS)
    set(left_out TRUE)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} quorlin_testsupport GTest::gmock GTest::gtest_main)
  # Under the sanitizers a test program's own files build at -Og: instrumented, they take
  # a quarter less time to compile than at the libraries' -O1, which the tests still run.
  # An oracle's sweep runs two and a half times as long at -Og.
  if(QUORLIN_SANITIZE AND NOT ARG_ORACLE)
    target_compile_options(${name} PRIVATE -Og)
  endif()
  if(QUORLIN_TEST_PCH AND ARG_ORACLE)
    target_precompile_headers(${name} PRIVATE ${QUORLIN_TEST_HEADERS})
  elseif(QUORLIN_TEST_PCH)
    target_precompile_headers(${name} REUSE_FROM quorlin_test_headers)
  endif()
  if(left_out)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QUORLIN_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# quorlin_module_areas(TARGET MODULE [EXCEPT file...])
# A class spread over <Module>.cpp and area files <Module><Area>.cpp: the debug lines of
# all of them name the module (".\SettingArchive", not ".\SettingArchiveTrigger").
# EXCEPT lists files that match the pattern but hold a module of their own.
function(quorlin_module_areas target module)
  cmake_parse_arguments(ARG "" "" "EXCEPT" ${ARGN})
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "^${module}([A-Z][A-Za-z]*)?\\.cpp$")
  if(ARG_EXCEPT)
    list(REMOVE_ITEM sources ${ARG_EXCEPT})
  endif()
  set_source_files_properties(${sources} PROPERTIES COMPILE_DEFINITIONS "QUORLIN_DEBUG_MODULE=\"${module}\"")
endfunction()
