# Our own code builds with -Wall -Wextra and no warnings.
#
# Warnings as errors (ZARP_WARNINGS_AS_ERRORS, the ci preset) come from a
# compiler launcher rather than -Werror: the strict and the lenient build then
# run the same compile command, so each one's objects are compiler-cache hits
# for the other (cmake/fail_on_warnings).
#
# Every target of ours passes through here, so it also takes its share of the
# precompiled headers (cmake/Precompiled.cmake): a test suite the one with
# GoogleTest, every other target the JSON one; and it compiles in batches
# (cmake/Unity.cmake).
function(zarp_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror=return-type)
  get_target_property(is_test ${target} ZARP_TEST_SUITE)
  if(is_test)
    zarp_precompiled(${target} test)
  else()
    zarp_precompiled(${target} json)
  endif()
  zarp_unity(${target})
  if(ZARP_WARNINGS_AS_ERRORS)
    set(c_launcher ${PROJECT_SOURCE_DIR}/cmake/fail_on_warnings ${CMAKE_C_COMPILER_LAUNCHER})
    set(cxx_launcher ${PROJECT_SOURCE_DIR}/cmake/fail_on_warnings ${CMAKE_CXX_COMPILER_LAUNCHER})
    set_target_properties(${target} PROPERTIES C_COMPILER_LAUNCHER "${c_launcher}" CXX_COMPILER_LAUNCHER "${cxx_launcher}")
  endif()
endfunction()

# A test suite's own sources compile with ZARP_TEST_OPTIMIZATION (-Og) in
# place of the build's -O2: at -O2 nearly three quarters of a test source's
# compile went to optimising its cases and the GoogleTest and JSON code they
# instantiate, which run once. The code under test is in the libraries the
# suite links, and keeps the build's optimisation; -Og keeps line tables and
# values usable in a debugger.
set(ZARP_TEST_OPTIMIZATION "-Og" CACHE STRING "Optimisation of the test suites' own sources")
function(zarp_test_code target)
  target_compile_options(${target} PRIVATE ${ZARP_TEST_OPTIMIZATION})
endfunction()

# Adds a GoogleTest executable and registers its cases with CTest. Unit tests
# reach the native module through its stand-in (ZarpIsland/fake), never the
# Qt module itself. A suite marked SANITIZE is also built in the fuzz tree
# (clang, where the other suites are off) under the address and undefined-
# behaviour sanitizers, with the code it tests (its LIBS) instrumented too:
# see zarp_sanitize_test in Fuzz.cmake. Cases named in ALONE (GoogleTest
# filter patterns) run with nothing beside them: they measure what the machine
# gives a process, a whole core for one, which a loaded run cannot promise.
function(zarp_test name)
  cmake_parse_arguments(T "SANITIZE" "" "SOURCES;LIBS;ALONE" ${ARGN})
  if(NOT ZARP_BUILD_TESTS AND NOT (T_SANITIZE AND ZARP_FUZZ_ENABLED))
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} zarp_native_fake zarp_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES ZARP_TEST_SUITE TRUE)
  zarp_test_code(${name})
  zarp_warnings(${name})
  if(ZARP_BUILD_TESTS AND T_ALONE)
    list(JOIN T_ALONE ":" alone)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${alone}" PROPERTIES TIMEOUT 120)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${alone}" PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)
  elseif(ZARP_BUILD_TESTS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
  else()
    zarp_sanitize_test(${name} ${T_LIBS})
  endif()
endfunction()
