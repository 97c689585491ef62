// The official countdown's commands: its signed catalog, install or update
// to a release, open, and rollback to the version the last install
// replaced. Install and rollback switch versions only after the new runtime
// became healthy; until then the store keeps the old version.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/plugin_webview/plugin_host.h"

namespace zarp::plugin_webview {

namespace errors {
inline constexpr std::string_view kOfficialVersionMissing = "plugin_official_version_missing";
inline constexpr std::string_view kOfficialDigest = "plugin_official_digest";
inline constexpr std::string_view kOfficialDowngrade = "plugin_official_downgrade";
inline constexpr std::string_view kOfficialHealthFailed = "plugin_official_health_failed";
inline constexpr std::string_view kOfficialNotInstalled = "plugin_official_not_installed";
inline constexpr std::string_view kOfficialNoBackup = "plugin_official_no_backup";
}  // namespace errors

// The verified catalog, or null in a build without an official source.
Result<Json> plugin_official_catalog(PluginWebviews& host, std::string_view caller);
Result<std::string> plugin_official_install(PluginWebviews& host, std::string_view caller, const std::string& version,
                                            std::uint64_t workspace_epoch, const std::string& context);
Result<std::string> plugin_official_open(PluginWebviews& host, std::string_view caller, std::uint64_t workspace_epoch,
                                         const std::string& context);
Result<std::string> plugin_official_rollback(PluginWebviews& host, std::string_view caller,
                                             std::uint64_t workspace_epoch, const std::string& context);

}  // namespace zarp::plugin_webview
