// Installed plugins of the open store: loading and checking the rows,
// launching one in a runtime of its own, and the installed plugin list that
// most commands answer with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/plugin_webview/plugin_host.h"
#include "zarp/plugin_webview/plugin_store.h"

namespace zarp::plugin_webview {

namespace errors {
inline constexpr std::string_view kLocalPackageChanged = "plugin_local_package_changed";
inline constexpr std::string_view kLocalMissing = "plugin_local_missing";
}  // namespace errors

struct InstalledRecord {
  DevPackage package;
  std::string id;
  std::vector<std::string> grants;
  bool enabled = false;
  std::string digest;
  Json data = Json::object();
  std::uint64_t revision = 0;
};

// The rows the build may load (only "zarp.countdown" without development
// features), each read and checked, in ascending id order.
Result<std::vector<InstalledRecord>> load_installed_plugins(PluginWebviews& host, const std::filesystem::path& store);

// Registers, binds and starts a runtime for the record. A failed start
// leaves the entry "blocked" with the code; a scope change meanwhile closes
// it ("plugin_local_scope_expired").
Status launch_installed_plugin(PluginWebviews& host, const InstalledRecord& record, const LocalStore& store);

// The JSON array of InstalledPlugin of the open store.
Result<std::string> list_installed_plugins(PluginWebviews& host, const LocalStore& store);

}  // namespace zarp::plugin_webview
