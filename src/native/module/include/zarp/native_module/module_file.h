// Where the program finds the native UI module it opens on demand: the
// library folder beside the program's own folder (`<prefix>/bin/..` and the
// install's library folder), in the build tree and once installed alike; the
// build puts the module in `build/<libdir>` for that reason.
#pragma once

#include <filesystem>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp::native_module {

inline constexpr std::string_view kNativeModuleName = "libZarpIsland.so";

std::filesystem::path native_module_file(const std::filesystem::path& executable);
// The module beside this process's own executable (/proc/self/exe).
Result<std::filesystem::path> this_program_native_module_file();

}  // namespace zarp::native_module
