// The program's zarp_* functions against a stand-in module that has no float
// box entry points (a module older than the float box): the module is still
// used for everything else, and the float box's calls do nothing.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>

#include "zarp/island/zarp_island.h"
#include "zarp/native_module/floatbox_module.h"
#include "zarp/native_module/module_file.h"

namespace {

void ignore(const char*) {}

std::string noted_calls() {
  auto file = zarp::native_module::this_program_native_module_file();
  if (!file.ok()) return "<no module file>";
  void* module = dlopen(file->c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (module == nullptr) return "<not loaded>";
  auto calls = reinterpret_cast<const char* (*)()>(dlsym(module, "stand_in_calls"));
  std::string noted = calls != nullptr ? calls() : "<no stand_in_calls>";
  dlclose(module);
  return noted;
}

TEST(NativeModuleWithoutFloatBox, TheRestOfTheModuleRunsAndTheFloatBoxCallsDoNothing) {
  zarp_tray_install(ignore);
  zarp_floatbox_install(ignore);
  zarp_floatbox_update(R"({"type":"enabled","value":true})");
  zarp_island_install(ignore);
  zarp_floatbox_update(R"({"type":"agents","agents":[]})");
  zarp_tray_update(R"({"tray":1})");
  EXPECT_EQ(noted_calls(), R"(tray_install;island_install;tray_update {"tray":1};)");
}

}  // namespace
