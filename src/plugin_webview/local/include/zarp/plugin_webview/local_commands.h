// The bodies of the installed-plugin commands of the main window: the
// scope (context token, scope request, suspend and the reset on a page load
// of `main`), list, enable, install, host command and removal. Each takes
// the calling window's label; arguments arrive read and typed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/plugin_webview/installed_plugins.h"

namespace zarp::plugin_webview {

namespace errors {
inline constexpr std::string_view kLocalScopeInvalid = "plugin_local_scope_invalid";
}  // namespace errors

inline constexpr std::string_view kLocalDetached = "plugin_local_detached";

struct ScopeRequest {
  std::string owner;
  std::uint64_t workspace_epoch = 0;
  std::optional<std::string> lease;
  std::string context;
  std::uint64_t generation = 0;
};

Result<std::string> plugin_local_context(PluginWebviews& host, std::string_view caller);
// `data_folder` is the application data folder ("local-plugins" goes in it).
Result<std::string> plugin_local_scope(PluginWebviews& host, std::string_view caller, const ScopeRequest& request,
                                       const std::filesystem::path& data_folder);
Status plugin_local_suspend(PluginWebviews& host, std::string_view caller, std::uint64_t workspace_epoch,
                            const std::string& lease, const std::string& context, std::uint64_t generation);
// The page-load reset of `main`: a new token, no scope, every runtime out.
void reset_plugin_scope(PluginWebviews& host);

Result<std::string> plugin_local_list(PluginWebviews& host, std::string_view caller, std::uint64_t workspace_epoch,
                                      const std::string& context);
Result<std::string> plugin_local_enable(PluginWebviews& host, std::string_view caller, const std::string& id,
                                        bool enabled, std::uint64_t workspace_epoch, const std::string& context);
Result<std::string> plugin_local_install(PluginWebviews& host, std::string_view caller, DevPackage package,
                                         const std::vector<std::string>& grants, std::uint64_t workspace_epoch,
                                         const std::string& context);

// The host command of `plugin_local_command` (all six members, no other; or
// an array of six).
struct HostCommand {
  std::uint8_t api_version = 0;
  std::string request_id;
  std::string plugin_id;
  std::string version;
  std::string command;
  Json args = Json::object();
};
Result<HostCommand> read_host_command(const Json& value);
Result<Json> plugin_local_command(PluginWebviews& host, std::string_view caller, const std::string& id,
                                  const HostCommand& request, std::uint64_t workspace_epoch,
                                  const std::string& context);

Result<std::string> plugin_local_remove(PluginWebviews& host, std::string_view caller, const std::string& id,
                                        std::uint64_t workspace_epoch, const std::string& context);

}  // namespace zarp::plugin_webview
