// The web context that every web view shares, with its website data manager:
// what pages store lives in the folders of ShellConfig::website_data_dir and
// website_cache_dir, private folders of the application.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace zarp::shell {

namespace errors {
// {} the failure
inline constexpr std::string_view kWebsiteDataInMemory = "website data: kept in memory only: {}";
}  // namespace errors

// The web context of every web view. With both folders set: they are made
// private (0700), the earlier data is moved in and WebKit's website data
// manager keeps its data there; a folder that cannot be made private leaves
// the data in memory only, reported on standard error. Without them:
// WebKit's defaults.
WebKitWebContext* create_web_context(const std::string& data_dir, const std::string& cache_dir);

}  // namespace zarp::shell
