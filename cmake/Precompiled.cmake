# Precompiled headers shared by every target of the build.
#
# Nearly every source includes the JSON layer (zarp/base/json.h, and through
# it nlohmann/json.hpp), and every test source GoogleTest and GoogleMock;
# parsing those headers was about a third of a compile. Two targets compile
# them once per tree, and every target of ours reuses one of them
# (REUSE_FROM): `zarp_pch_json` for libraries and programs, `zarp_pch_test`
# (the same plus GoogleTest and GoogleMock) for test suites.
#
# GCC accepts a precompiled header only under the options it was built with
# that change code or predefined macros: -fpic/-fpie and -pthread (which
# defines _REENTRANT) among them. So every target of ours compiles with
# -pthread and, executables too, with -fPIC, which comes after CMake's -fPIE
# and wins; one flag set for the whole tree. -Winvalid-pch, which CMake adds,
# turns any mismatch into a warning, which the ci preset fails on.
#
# ccache caches compiles that use a precompiled header only with the
# pch_defines and time_macros sloppiness; the compiler launcher sets it (see
# the top-level CMakeLists.txt). The fuzz tree (clang, sanitizers) has no
# precompiled headers: its few targets differ in flags from one another.
option(ZARP_PRECOMPILED_HEADERS "Share precompiled JSON and GoogleTest headers between targets" ON)

set(ZARP_PCH_ENABLED OFF)
if(ZARP_PRECOMPILED_HEADERS AND NOT ZARP_FUZZ_ENABLED AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(ZARP_PCH_ENABLED ON)
endif()

set(ZARP_PCH_FLAGS -pthread $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-fPIC>)
# GCC 12 inlines std::string's operator+ from a precompiled header differently
# than from the text, and then warns that its memcpy reaches past the string
# at plain `std::string(a) + "b"` (-Warray-bounds, -Wstringop-overflow): that
# release's known false positives in libstdc++'s string code, which its
# middle end reports after inlining. GCC 13 no longer does.
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND ZARP_PCH_FLAGS -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict)
endif()

if(ZARP_PCH_ENABLED)
  set(pch_dir ${CMAKE_BINARY_DIR}/precompiled)
  file(WRITE ${pch_dir}/empty.cpp "// The precompiled headers' own target compiles nothing else.\n")

  add_library(zarp_pch_json STATIC ${pch_dir}/empty.cpp)
  target_link_libraries(zarp_pch_json PRIVATE nlohmann_json::nlohmann_json)
  target_compile_options(zarp_pch_json PRIVATE ${ZARP_PCH_FLAGS})
  target_precompile_headers(zarp_pch_json PRIVATE $<$<COMPILE_LANGUAGE:CXX>:<nlohmann/json.hpp$<ANGLE-R>>)

  if(ZARP_BUILD_TESTS)
    add_library(zarp_pch_test STATIC ${pch_dir}/empty.cpp)
    target_link_libraries(zarp_pch_test PRIVATE nlohmann_json::nlohmann_json GTest::gtest GTest::gmock)
    target_compile_options(zarp_pch_test PRIVATE ${ZARP_PCH_FLAGS})
    target_precompile_headers(zarp_pch_test PRIVATE
      $<$<COMPILE_LANGUAGE:CXX>:<nlohmann/json.hpp$<ANGLE-R>>
      $<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h$<ANGLE-R>>
      $<$<COMPILE_LANGUAGE:CXX>:<gmock/gmock.h$<ANGLE-R>>)
  endif()
endif()

# Called for each target of ours (zarp_warnings). The header is attached once
# the whole tree is configured, when the target's own options are all known:
# a target compiled with other code-changing options (a sanitizer) keeps
# compiling without one.
function(zarp_precompiled target kind)
  if(NOT ZARP_PCH_ENABLED)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_compile_options(${target} PRIVATE ${ZARP_PCH_FLAGS})
  # A deferred call expands its arguments when it runs, so the values go in
  # as literal text now.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _zarp_attach_precompiled [[${target}]] [[${kind}]])")
endfunction()

function(_zarp_attach_precompiled target kind)
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(options MATCHES "-fsanitize")
    return()
  endif()
  if(kind STREQUAL "test" AND TARGET zarp_pch_test)
    target_precompile_headers(${target} REUSE_FROM zarp_pch_test)
  else()
    target_precompile_headers(${target} REUSE_FROM zarp_pch_json)
  endif()
endfunction()
