# libFuzzer targets of the calendar library (clang only). Configure with
#   -DZARP_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
# (Debian's libclang-rt-14-dev has the runtimes); the "fuzz" preset does this
# and builds only the fuzz targets. Each area adds its own targets with
# zarp_fuzz_target(); `zarp_fuzz` builds them all and CTest runs each one for
# a bounded number of inputs. The same tree builds the unit-test suites marked
# SANITIZE (zarp_test) under the same sanitizers, and CTest runs them too.
option(ZARP_FUZZ "Build the libFuzzer targets of the calendar library" OFF)
set(ZARP_FUZZ_RUNS 20000 CACHE STRING "Inputs per fuzz target in its CTest run")
set(ZARP_FUZZ_SECONDS 20 CACHE STRING "Time bound (seconds) of each fuzz target's CTest run")

set(ZARP_FUZZ_ENABLED OFF)
if(ZARP_FUZZ)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(ZARP_FUZZ_ENABLED ON)
    add_custom_target(zarp_fuzz)
  else()
    message(WARNING "ZARP_FUZZ needs clang; the fuzz targets are skipped")
  endif()
endif()

# zarp_fuzz_target(name SOURCES ... LIBS ... [CORPUS dir...] [MAX_LEN n])
# LIBS are instrumented for coverage so the fuzzer is guided by the code under
# test, not just the harness. CORPUS folders hold the seeds; new inputs go to
# a folder in the build tree so the seeds stay as they are.
function(zarp_fuzz_target name)
  if(NOT ZARP_FUZZ_ENABLED)
    return()
  endif()
  cmake_parse_arguments(F "" "MAX_LEN" "SOURCES;LIBS;CORPUS" ${ARGN})
  if(NOT F_MAX_LEN)
    set(F_MAX_LEN 4096)
  endif()
  set(sanitizers -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  foreach(lib ${F_LIBS})
    target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                                           -fno-sanitize-recover=undefined)
  endforeach()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  # Harnesses share small checks kept beside their area ("model/fuzz/...").
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/calendar-core/src)
  target_compile_options(${name} PRIVATE ${sanitizers})
  target_link_options(${name} PRIVATE ${sanitizers})
  zarp_warnings(${name})
  add_dependencies(zarp_fuzz ${name})

  set(found_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  file(MAKE_DIRECTORY ${found_dir})
  set(seed_dirs)
  foreach(dir ${F_CORPUS})
    list(APPEND seed_dirs ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  endforeach()
  add_test(NAME ${name}_smoke
           COMMAND ${name} -runs=${ZARP_FUZZ_RUNS} -max_total_time=${ZARP_FUZZ_SECONDS}
                   -max_len=${F_MAX_LEN} -timeout=10 -seed=1 ${found_dir} ${seed_dirs})
  set_tests_properties(${name}_smoke PROPERTIES TIMEOUT 300 LABELS fuzz)
endfunction()

# A unit-test suite of the fuzz tree (zarp_test ... SANITIZE): the suite and
# the libraries it names are built with the address (leaks included) and
# undefined-behaviour sanitizers, so a wrong free, a leak or undefined
# behaviour in the code under test fails the case. Part of `zarp_fuzz`.
function(zarp_sanitize_test name)
  set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  foreach(lib ${ARGN})
    get_target_property(type ${lib} TYPE)
    get_target_property(imported ${lib} IMPORTED)
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      target_compile_options(${lib} PRIVATE ${sanitizers})
    endif()
  endforeach()
  target_compile_options(${name} PRIVATE ${sanitizers})
  target_link_options(${name} PRIVATE ${sanitizers})
  add_dependencies(zarp_fuzz ${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300 LABELS sanitizers ENVIRONMENT ASAN_OPTIONS=detect_leaks=1)
endfunction()
