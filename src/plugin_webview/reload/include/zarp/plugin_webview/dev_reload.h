// Development reload: a development runtime follows the package file its
// build writes, and a pass once a second swaps in a changed package that
// keeps the manifest (only script files may change this way) and restarts
// the runtime on it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"
#include "zarp/plugin_webview/plugin_host.h"

namespace zarp::plugin_webview {

namespace errors {
inline constexpr std::string_view kReloadPathInvalid = "plugin_reload_path_invalid";
inline constexpr std::string_view kReloadTimeout = "plugin_reload_timeout";
inline constexpr std::string_view kReloadUnreadable = "plugin_reload_unreadable";
inline constexpr std::string_view kReloadInvalid = "plugin_reload_invalid";
inline constexpr std::string_view kReloadAuthorityChanged = "plugin_reload_authority_changed";
inline constexpr std::string_view kReloadPackageMismatch = "plugin_reload_package_mismatch";
inline constexpr std::string_view kReloadRejected = "plugin_reload_rejected";
}  // namespace errors

struct PackageFile {
  DevPackage package;
  FileSignature signature;
};
// At most 2 MiB, read on its own thread and waited for at most 3 s; a
// symbolic link as the last component and special files are refused.
Result<PackageFile> read_package_file(const std::filesystem::path& path);

// The new package's digest when its manifest equals the running one in
// every member and it passes the package check with the runtime's grants.
Result<std::string> check_reload_authority(const RuntimeEntry& entry, const DevPackage& package);

Status plugin_dev_watch(PluginWebviews& host, std::string_view caller, const std::string& id,
                        const std::optional<std::string>& path, std::uint64_t workspace_epoch);

// One scan of the followed files (the caller sleeps the second between).
void reload_pass(PluginWebviews& host);

}  // namespace zarp::plugin_webview
