#include "zarp/plugin_webview/web_process_module.h"

#include <system_error>

#include "zarp/base/errors.h"

namespace zarp::plugin_webview {

std::filesystem::path web_process_module_dir(const std::filesystem::path& executable) {
  return executable.parent_path() / kWebProcessModuleFolder;
}

Result<std::filesystem::path> this_program_web_process_module_dir() {
  std::error_code ec;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(os_error_text(ec.value()));
  return web_process_module_dir(executable);
}

}  // namespace zarp::plugin_webview
