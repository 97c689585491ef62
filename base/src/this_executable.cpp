/*
 * Resolves the /proc/self/exe link to the running program's path and turns a failed read into an
 * error text.
 */
#include <system_error>

#include "zarp/base/errors.h"
#include "zarp/base/this_executable.h"

namespace zarp {

Result<std::filesystem::path> this_executable() {
  std::error_code ec;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(os_error_text(ec.value()));
  return executable;
}

}  // namespace zarp
