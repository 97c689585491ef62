# Precompiled headers shared by every target of the build.
#
# Nearly every source includes the JSON layer (zarp/base/json.h, and through
# it nlohmann/json.hpp), and every test source GoogleTest and GoogleMock;
# parsing those headers was about a third of a compile. Two targets compile
# them once per tree, and every target of ours reuses one of them
# (REUSE_FROM): `zarp_pch_json` for libraries and programs, `zarp_pch_test`
# (the same plus GoogleTest and GoogleMock) for test suites, `zarp_pch_qt`
# (the JSON layer and Qt's headers) for the Qt targets (those with AUTOMOC:
# the native module, its libraries and its Qt Test suites), whose objects
# otherwise spent more than half their compile parsing Qt.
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

  # The native module's Qt headers: Qt Core whole (its umbrella header also
  # brings most of the standard library) and what the island's sources use
  # of Qt GUI, QML and Qt Quick. No Qt Test header: those test the *_LIB
  # macros, which differ from target to target, and a header so built would
  # be refused where they differ.
  option(ZARP_QT_PRECOMPILED_HEADER "Qt targets reuse a precompiled header with Qt's headers" ON)
  if(ZARP_BUILD_APP AND ZARP_QT_PRECOMPILED_HEADER)
    find_package(Qt6 REQUIRED COMPONENTS Core Gui Qml Quick)
    add_library(zarp_pch_qt STATIC ${pch_dir}/empty.cpp)
    # GCC refuses a header when a macro named anywhere in it (even in an
    # -U on its compile line) is defined differently where it is used. Qt's
    # targets define a *_LIB macro for each Qt library a target links, which
    # differ from target to target and which no header in it reads: the
    # header takes only Qt's include folders and QT_NO_DEBUG (which every Qt
    # target of the build defines alike), not the libraries, so that every
    # Qt target of ours can use it whatever it links.
    target_link_libraries(zarp_pch_qt PRIVATE nlohmann_json::nlohmann_json)
    foreach(qt_target Platform Core Gui Qml Quick QmlModels QmlIntegration Network OpenGL)
      if(TARGET Qt6::${qt_target})
        target_include_directories(zarp_pch_qt SYSTEM PRIVATE
          $<TARGET_PROPERTY:Qt6::${qt_target},INTERFACE_INCLUDE_DIRECTORIES>)
      endif()
    endforeach()
    target_compile_definitions(zarp_pch_qt PRIVATE $<$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG>)
    target_compile_options(zarp_pch_qt PRIVATE ${ZARP_PCH_FLAGS})
    set(qt_headers
      QtCore/QtCore
      QtGui/QColor QtGui/QCursor QtGui/QFont QtGui/QFontDatabase QtGui/QFontMetricsF QtGui/QGuiApplication
      QtGui/QImage QtGui/QKeyEvent QtGui/QPainter QtGui/QPainterPath QtGui/QRegion QtGui/QScreen
      QtGui/QTextCursor QtGui/QTextDocument QtGui/QWindow
      QtQml/QQmlComponent QtQml/QQmlContext QtQml/QQmlEngine
      QtQuick/QQuickItem QtQuick/QQuickPaintedItem QtQuick/QQuickView QtQuick/QQuickWindow)
    set(qt_pch $<$<COMPILE_LANGUAGE:CXX>:<nlohmann/json.hpp$<ANGLE-R>>)
    foreach(header ${qt_headers})
      list(APPEND qt_pch $<$<COMPILE_LANGUAGE:CXX>:<${header}$<ANGLE-R>>)
    endforeach()
    target_precompile_headers(zarp_pch_qt PRIVATE ${qt_pch})
  endif()

  if(ZARP_BUILD_TESTS)
    add_library(zarp_pch_test STATIC ${pch_dir}/empty.cpp)
    target_link_libraries(zarp_pch_test PRIVATE nlohmann_json::nlohmann_json GTest::gtest GTest::gmock)
    target_compile_options(zarp_pch_test PRIVATE ${ZARP_PCH_FLAGS} ${ZARP_TEST_OPTIMIZATION})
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
  get_target_property(moc ${target} AUTOMOC)
  if(kind STREQUAL "test" AND TARGET zarp_pch_test)
    target_precompile_headers(${target} REUSE_FROM zarp_pch_test)
  elseif(moc AND TARGET zarp_pch_qt)
    target_precompile_headers(${target} REUSE_FROM zarp_pch_qt)
    # Qt defines `signals` as a macro and GLib's headers use it as a member
    # name: a source of a Qt target that includes GLib's (GIO, GTK) headers
    # compiles without the Qt header, as it keeps Qt's own after GLib's.
    zarp_sources_including(${target} "${ZARP_GLIB_HEADERS}" glib)
    if(glib)
      set_source_files_properties(${glib} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  else()
    target_precompile_headers(${target} REUSE_FROM zarp_pch_json)
  endif()
  # AUTOMOC's own source of a target (mocs_compilation.cpp) holds moc's
  # output for the target's headers. An executable of ours (the native
  # module's Qt Test suites) has none: its sources include their own .moc
  # files, and the file is empty. Loading the Qt header (300 MB) cost each
  # of those 107 empty compiles 2.4-2.7 s of processor time against 0.05 s
  # without it, so an executable's file compiles without the header; a
  # library's, which holds its headers' moc output, keeps it (4.5 s with the
  # header against 7.4 s from the text).
  get_target_property(type ${target} TYPE)
  if(moc AND type STREQUAL "EXECUTABLE")
    get_target_property(autogen_dir ${target} AUTOGEN_BUILD_DIR)
    if(NOT autogen_dir)
      get_target_property(binary_dir ${target} BINARY_DIR)
      set(autogen_dir ${binary_dir}/${target}_autogen)
    endif()
    set_source_files_properties(${autogen_dir}/mocs_compilation.cpp TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()
