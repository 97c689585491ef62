// The program's zarp_* functions against a stand-in module found where the
// program finds the real one: nothing opens it before a call needs it (the
// island's calls never, without the native surfaces), the
// set-up's installs and the latest tray data and plugin cards reach it, in
// that order, when it opens, and later calls go straight through.
#include <dlfcn.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "zarp/island/zarp_island.h"
#include "zarp/native_module/floatbox_module.h"
#include "zarp/native_module/module_file.h"

namespace {

void ignore(const char*) {}
void ignore_power(bool) {}

// The stand-in when it is loaded, without loading it.
void* loaded_module() {
  auto file = zarp::native_module::this_program_native_module_file();
  if (!file.ok()) return nullptr;
  return dlopen(file->c_str(), RTLD_NOW | RTLD_NOLOAD);
}

std::string noted_calls() {
  void* module = loaded_module();
  if (module == nullptr) return "<not loaded>";
  auto calls = reinterpret_cast<const char* (*)()>(dlsym(module, "stand_in_calls"));
  std::string noted = calls != nullptr ? calls() : "<no stand_in_calls>";
  dlclose(module);
  return noted;
}

// The island's calls with the native surfaces off: each answers as a module
// with nothing to show, and the module stays closed. Ends the process, 0 when
// all held, else 1 with what did not on stderr.
[[noreturn]] void call_the_island_without_native_surfaces() {
  const auto refuse = [](const char* why) {
    std::fprintf(stderr, "%s\n", why);
    std::_Exit(1);
  };
  if (loaded_module() != nullptr) refuse("the module was open before the calls");
  setenv("ZARP_NATIVE_ISLAND", "off", 1);
  zarp_island_install(ignore);
  zarp_island_update(R"({"revision":1,"tasks":[]})");
  zarp_island_ack(R"({"requestId":"r"})");
  if (zarp_island_preferences("{}") != nullptr) refuse("the preferences were answered");
  zarp_island_open_agent(R"({"session":"s"})");
  if (zarp_island_agent_session(R"({"session":"s"})") != nullptr) refuse("an agent session was answered");
  zarp_island_destroy();
  if (loaded_module() != nullptr) refuse("an island call opened the module");
  std::_Exit(0);
}

// In a process of its own (this program run again for this case alone), so
// that no case before it has opened the module.
TEST(NativeModule, IslandCallsLeaveTheModuleClosedWithoutNativeSurfaces) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(call_the_island_without_native_surfaces(), ::testing::ExitedWithCode(0), "");
}

// One process, one module: the phases run in order in one case.
TEST(NativeModule, OpensOnFirstNeedAndHandsOverWhatTheSetUpMadeBefore) {
  // The set-up's installs, updates and the calls that stop or hide
  // something: none opens the module.
  zarp_tray_install(ignore);
  zarp_permission_install(ignore);
  zarp_plugin_power_install(ignore_power);
  zarp_tray_update(R"({"tray":1})");
  zarp_plugin_surfaces_update("[1]");
  zarp_tray_update(R"({"tray":2})");
  zarp_plugin_surfaces_install(ignore);
  zarp_plugin_surfaces_update("[]");
  // The float box: its install waits with the others; of its updates the
  // latest agent list and switch wait, anything else is dropped.
  zarp_floatbox_install(ignore);
  zarp_floatbox_update(R"({"type":"agents","agents":[]})");
  zarp_floatbox_update(R"({"type":"enabled","value":true})");
  zarp_floatbox_update(R"({"type":"agents","agents":[{"id":"claude","name":"Claude Code"}]})");
  zarp_floatbox_update(R"({"type":"delta","id":"q","text":"x"})");
  zarp_floatbox_update("not json");
  zarp_tray_hide();
  zarp_recorder_cancel();
  zarp_island_destroy();
  zarp_clipboard_configure(R"({"active":false,"dir":"/h"})");
  zarp_clipboard_configure("not json");
  EXPECT_FALSE(zarp_recorder_set_paused(true)) << "nothing records before the module is open";
  EXPECT_EQ(loaded_module(), nullptr);

  // The island's start opens it: the installs in their order, then the
  // latest tray data and cards, then the call itself.
  zarp_island_install(ignore);
  const std::string handed_over =
      "tray_install;permission_install;plugin_power_install;plugin_surfaces_install;floatbox_install;"
      R"(tray_update {"tray":2};plugin_surfaces_update [];)"
      R"(floatbox_update {"type":"agents","agents":[{"id":"claude","name":"Claude Code"}]};)"
      R"(floatbox_update {"type":"enabled","value":true};island_install;)";
  EXPECT_EQ(noted_calls(), handed_over);

  // Once open, every call goes straight through, nothing is kept.
  zarp_tray_update(R"({"tray":3})");
  zarp_plugin_surfaces_update("[2]");
  zarp_tray_install(ignore);
  zarp_tray_hide();
  EXPECT_TRUE(zarp_recorder_set_paused(false));
  EXPECT_EQ(zarp_permission_status("location"), 1);
  // Once open, a history switched off is passed on too (it stops a running one).
  zarp_clipboard_configure(R"({"active":false,"dir":"/h"})");
  zarp_clipboard_clear("/h");
  zarp_floatbox_update(R"({"type":"delta","id":"q","text":"x"})");
  EXPECT_EQ(noted_calls(),
            handed_over +
                R"(tray_update {"tray":3};plugin_surfaces_update [2];tray_install;tray_hide;recorder_set_paused;)"
                R"(clipboard_configure {"active":false,"dir":"/h"};clipboard_clear /h;)"
                R"(floatbox_update {"type":"delta","id":"q","text":"x"};)");
}

}  // namespace
