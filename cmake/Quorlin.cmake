# quorlin_add_tests(NAME SOURCES... LIBS lib...)
# Builds one test program from a folder's tests/ and registers its cases with CTest.
function(quorlin_add_tests name)
  if(NOT QUORLIN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} quorlin_testsupport GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QUORLIN_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()
