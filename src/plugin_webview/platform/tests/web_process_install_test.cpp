// The program finds its web process module beside itself: in the build tree
// and after `cmake --install` into a fresh prefix, the folder the program's
// own lookup names holds the module alone, and WebKit's entry point loads
// from it; the installed program's libraries resolve. The native UI module,
// which the program opens rather than links, is found the same way in both.
#include <dlfcn.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "zarp/base/child_process.h"
#include "zarp/checkout/paths.h"
#include "zarp/native_module/module_file.h"
#include "zarp/plugin_webview/web_process_module.h"

namespace zarp::plugin_webview {
namespace {

namespace fs = std::filesystem;

Result<ChildOutput> run(const fs::path& program, const std::vector<std::string>& args) {
  auto child = ChildProcess::start(program, args);
  if (!child.ok()) return child.failure();
  return child->finish();
}

// The module's files in the folder the lookup names for `executable`.
std::vector<fs::path> modules_for(const fs::path& executable) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& file : fs::directory_iterator(web_process_module_dir(executable), ec)) found.push_back(file.path());
  return found;
}

void expect_loadable_module(const fs::path& executable) {
  const std::vector<fs::path> found = modules_for(executable);
  ASSERT_EQ(found.size(), 1u) << "WebKit loads every module of the folder";
  EXPECT_EQ(found[0].filename(), ZARP_PLUGIN_WEB_PROCESS_FILE);
  // Kept mapped: the WebKit library it pulls in starts threads of its own.
  void* module = dlopen(found[0].c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  ASSERT_NE(module, nullptr) << dlerror();
  EXPECT_NE(dlsym(module, "webkit_web_extension_initialize"), nullptr);
  dlclose(module);
}

// The native module the program opens: where its lookup names it, with the
// island's entry point.
void expect_native_module(const fs::path& executable, const fs::path& expected) {
  const fs::path file = native_module::native_module_file(executable);
  ASSERT_TRUE(fs::exists(file)) << file;
  EXPECT_EQ(fs::canonical(file), fs::canonical(expected));
  void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  ASSERT_NE(module, nullptr) << dlerror();
  EXPECT_NE(dlsym(module, "zarp_island_install"), nullptr);
  dlclose(module);
#ifdef ZARP_AUDIO_MODULE_FILE
  // The recorder's audio system beside it, which it opens with the first
  // recording: the island itself maps no codec library.
  const fs::path audio = file.parent_path() / ZARP_AUDIO_MODULE_FILE;
  void* audio_module = dlopen(audio.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  ASSERT_NE(audio_module, nullptr) << dlerror();
  EXPECT_NE(dlsym(audio_module, "zarp_audio_recorder_backend"), nullptr);
  dlclose(audio_module);
  auto libraries = run("/usr/bin/ldd", {file.string()});
  ASSERT_TRUE(libraries.ok()) << libraries.error();
  for (const char* later : {"libavcodec.so", "libavformat.so", "libswresample.so"})
    EXPECT_EQ(libraries->out.find(later), std::string::npos) << later << " in\n" << libraries->out;
#endif
  // Screen recording beside it too, opened with the first recording or movie
  // shown: its libraries resolve and its entry hands out the recorder.
  const fs::path capture = file.parent_path() / ZARP_CAPTURE_MODULE_FILE;
  auto capture_libraries = run("/usr/bin/ldd", {capture.string()});
  ASSERT_TRUE(capture_libraries.ok()) << capture_libraries.error();
  EXPECT_EQ(capture_libraries->out.find("not found"), std::string::npos) << capture_libraries->out;
  EXPECT_NE(capture_libraries->out.find("libavcodec.so"), std::string::npos) << capture_libraries->out;
  void* capture_module = dlopen(capture.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  ASSERT_NE(capture_module, nullptr) << dlerror();
  using Entry = void* (*)();
  auto entry = reinterpret_cast<Entry>(dlsym(capture_module, "zarp_capture_recording_module"));
  ASSERT_NE(entry, nullptr);
  EXPECT_NE(entry(), nullptr);
  dlclose(capture_module);
}

TEST(WebProcessModule, TheBuiltProgramFindsItBesideItself) {
  const fs::path program = checkout::build_path(ZARP_PROGRAM_FILE);
  expect_loadable_module(program);
  expect_native_module(program, checkout::build_path(ZARP_NATIVE_MODULE_FILE));
}

TEST(WebProcessModule, TheInstalledProgramFindsItBesideItself) {
  char pattern[] = "/tmp/zarp-install-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path prefix = pattern;
  auto installed = run(ZARP_CMAKE_COMMAND, {"--install", checkout::build_path("").string(), "--prefix", prefix.string(),
                                            "--component", "program"});
  ASSERT_TRUE(installed.ok()) << installed.error();
  ASSERT_TRUE(installed->succeeded()) << installed->err;

  const fs::path program = prefix / "bin" / "zarp-calendar";
  ASSERT_TRUE(fs::exists(program));
  expect_loadable_module(program);
  EXPECT_TRUE(fs::exists(program.parent_path() / "calrelay"));
  auto libraries = run("/usr/bin/ldd", {program.string()});
  ASSERT_TRUE(libraries.ok()) << libraries.error();
  EXPECT_EQ(libraries->out.find("not found"), std::string::npos) << libraries->out;
  // The program starts without the native module and Qt Quick behind it, and
  // without libcurl; it opens the installed module, whatever the build tree
  // holds, and libcurl with the first HTTP request.
  for (const char* later : {"libZarpIsland.so", "libQt6Quick.so", "libQt6Qml.so", "libavcodec.so", "libcurl.so"})
    EXPECT_EQ(libraries->out.find(later), std::string::npos) << later << " in\n" << libraries->out;
  expect_native_module(program, prefix / ZARP_INSTALL_LIBDIR / native_module::kNativeModuleName);
  fs::remove_all(prefix);
}

}  // namespace
}  // namespace zarp::plugin_webview
