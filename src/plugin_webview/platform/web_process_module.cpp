/*
 * Places the web process module's folder, kWebProcessModuleFolder, beside a given executable or
 * beside the running one, passing on a failed this_executable().
 */
#include "zarp/plugin_webview/web_process_module.h"

#include "zarp/base/this_executable.h"

namespace zarp::plugin_webview {

std::filesystem::path web_process_module_dir(const std::filesystem::path& executable) {
  return executable.parent_path() / kWebProcessModuleFolder;
}

Result<std::filesystem::path> this_program_web_process_module_dir() {
  return web_process_module_dir(ZARP_TRY(this_executable()));
}

}  // namespace zarp::plugin_webview
