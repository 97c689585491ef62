#include "zarp/plugin_webview/dev_commands.h"

#include <algorithm>

#include "zarp/plugin_webview/failure_code.h"

namespace zarp::plugin_webview {

Result<std::string> plugin_dev_start(PluginWebviews& host, std::string_view caller, const DevPackage& package,
                                     const std::vector<std::string>& grants, std::uint64_t workspace_epoch) {
  ZARP_TRY_STATUS(development_gate(host, caller));
  const Manifest& m = package.manifest;
  if (m.id.size() < 4 || !m.id.starts_with("dev.") || m.version != kDevVersion) return code(errors::kInvalidPackage);
  const SessionInfo info = ZARP_TRY(register_runtime_entry(host, package, grants, workspace_epoch));
  if (Status started = start_runtime(host, info.id); !started.ok()) {
    close_runtime(host, info.id);
    return started.failure();
  }
  std::string out;
  write_session_info(out, info);
  return out;
}

Status plugin_dev_restart(PluginWebviews& host, std::string_view caller, const std::string& id,
                          std::uint64_t workspace_epoch) {
  ZARP_TRY_STATUS(development_gate(host, caller));
  return restart_runtime(host, id, workspace_epoch);
}

Status plugin_dev_close(PluginWebviews& host, std::string_view caller, const std::string& id) {
  ZARP_TRY_STATUS(development_gate(host, caller));
  close_runtime(host, id);
  return ok();
}

Result<std::string> plugin_dev_status(PluginWebviews& host, std::string_view caller) {
  ZARP_TRY_STATUS(development_gate(host, caller));
  return write_session_views(host);
}

Status plugin_dev_command(PluginWebviews& host, std::string_view caller, const std::string& id,
                          const std::string& command, std::uint64_t workspace_epoch) {
  ZARP_TRY_STATUS(development_gate(host, caller));
  std::string label;
  {
    std::lock_guard lock(host.runtimes_mutex);
    auto it = host.runtimes.find(id);
    if (it == host.runtimes.end()) return code(errors::kSessionClosed);
    const RuntimeEntry& e = it->second;
    const auto& commands = e.package.manifest.commands;
    if (e.info.workspace_epoch != workspace_epoch || e.state != states::kRunning || !e.ready ||
        std::find(commands.begin(), commands.end(), command) == commands.end())
      return code(errors::kCommandDenied);
    label = e.label;
  }
  return deliver_plugin_command(host, label, command);
}

}  // namespace zarp::plugin_webview
