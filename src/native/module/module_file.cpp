/*
 * Builds the path by text alone, checking no file: `/opt/z/bin/app` gives `libZarpIsland.so` in
 * ZARP_INSTALL_LIBDIR under `/opt/z`.
 */
#include "zarp/native_module/module_file.h"

#include "zarp/base/this_executable.h"

namespace zarp::native_module {

std::filesystem::path native_module_file(const std::filesystem::path& executable) {
  return executable.parent_path().parent_path() / ZARP_INSTALL_LIBDIR / kNativeModuleName;
}

Result<std::filesystem::path> this_program_native_module_file() {
  return native_module_file(ZARP_TRY(this_executable()));
}

}  // namespace zarp::native_module
