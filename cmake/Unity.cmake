# Unity builds: each target of ours compiles its sources a batch at a time,
# one translation unit per batch (CMake's UNITY_BUILD). What every source of
# a target includes (the JSON layer, GoogleTest, the standard library, the
# area's own headers) and what it instantiates from them (every
# nlohmann::json and GoogleTest template a test touches) was compiled and
# optimised once per source; in a batch it is done once.
#
# A batch is one scope: two sources of a target may not both define the same
# name at file scope, anonymous namespaces and `static` included. Name such
# helpers after what they do in their file (or share one in a header), or keep
# a source out of its target's batches with SKIP_UNITY_BUILD_INCLUSION (CMake
# keeps out every source with source-level COMPILE_DEFINITIONS or
# COMPILE_OPTIONS by itself).
#
# Two kinds of sources are kept out by what they include, found when the
# tree is configured:
# - Xlib's headers define macros such as Status, None, True and Bool, which
#   would rename our types in every later source of the batch: a source that
#   includes <X11/...> or <xcb/...> compiles alone.
# - Qt defines `signals`, `slots` and `emit` as macros, and GLib's headers use
#   `signals` as a member name: a source that includes both compiles alone;
#   so does, in a Qt target (AUTOMOC), a source that includes GLib's (GTK,
#   GIO, WebKitGTK) headers, and in a GLib target one that includes Qt's.
#
# GoogleTest and Qt Test write __FILE__ into every check. A batch includes its
# sources by absolute path, which would put the checkout's folder into each
# test object and make a clone in another folder miss the compiler cache:
# -fmacro-prefix-map writes them relative to the top of the checkout
# (ccache leaves that option out of its hash, so the compile line's absolute
# path costs no hits).
option(ZARP_UNITY_BUILD "Compile each target's sources in batches (unity build)" ON)
set(ZARP_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of a library or program")
set(ZARP_UNITY_TEST_BATCH_SIZE 8 CACHE STRING "Sources per batch of a test suite")

add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

# Called for each target of ours (zarp_warnings).
function(zarp_unity target)
  if(NOT ZARP_UNITY_BUILD)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  get_target_property(is_test ${target} ZARP_TEST_SUITE)
  if(is_test)
    set(batch ${ZARP_UNITY_TEST_BATCH_SIZE})
  else()
    set(batch ${ZARP_UNITY_BATCH_SIZE})
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${batch})
  # With a batch's sources inlined into each other, GCC 12 warns of values
  # "maybe used uninitialized" inside libstdc++'s std::variant and
  # std::optional where the value is set: that release's known false
  # positives (as for the precompiled headers, cmake/Precompiled.cmake).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
  # GCC warns of a class with a member of an anonymous namespace's type when
  # the class is defined outside the main file, as in a header that several
  # sources include. In a batch every source is such a file, and each class
  # still belongs to the one source that defines it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
  # Sources may still be added to the target: they are looked at once the
  # whole tree is configured.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _zarp_unity_keep_out [[${target}]])")
endfunction()

# The target's own C++ sources (absolute paths) that include, by a line
# `#include <...>` of their own, a header whose name matches `pattern` (a
# regular expression for what follows the `<`). Generated sources and those
# not written yet are left out.
function(zarp_sources_including target pattern out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(found)
  foreach(source ${sources})
    if(source MATCHES "\\$<" OR NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE path)
    if(NOT EXISTS ${path})
      continue()
    endif()
    file(STRINGS ${path} includes REGEX "^[ \t]*#[ \t]*include[ \t]*<(${pattern})")
    if(includes)
      list(APPEND found ${path})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

set(ZARP_GLIB_HEADERS "gio/|glib|gtk/|gdk/|webkit2/|libsoup/")

function(_zarp_unity_keep_out target)
  zarp_sources_including(${target} "X11/|xcb/" alone)
  zarp_sources_including(${target} "Q[A-Za-z]" qt)
  zarp_sources_including(${target} "${ZARP_GLIB_HEADERS}" glib)
  # A source with both Qt's and GLib's headers compiles alone.
  foreach(path ${qt})
    if(path IN_LIST glib)
      list(APPEND alone ${path})
    endif()
  endforeach()
  if(alone)
    list(REMOVE_ITEM qt ${alone})
    list(REMOVE_ITEM glib ${alone})
  endif()
  get_target_property(moc ${target} AUTOMOC)
  if(moc AND glib)
    list(APPEND alone ${glib})
  elseif(glib AND qt)
    list(APPEND alone ${qt})
  endif()
  if(alone)
    list(REMOVE_DUPLICATES alone)
    set_source_files_properties(${alone} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()
