#include "zarp/native_module/module_file.h"

#include <system_error>

#include "zarp/base/errors.h"

namespace zarp::native_module {

std::filesystem::path native_module_file(const std::filesystem::path& executable) {
  return executable.parent_path().parent_path() / ZARP_INSTALL_LIBDIR / kNativeModuleName;
}

Result<std::filesystem::path> this_program_native_module_file() {
  std::error_code ec;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(os_error_text(ec.value()));
  return native_module_file(executable);
}

}  // namespace zarp::native_module
