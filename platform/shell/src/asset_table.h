// Looking up and inflating the embedded front-end assets.
#pragma once

#include "zarp/base/result.h"
#include "zarp/shell/assets.h"

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zarp::shell {

// The asset served for a request path: an exact match, else "/index.html"
// for "/" and for any route without a file extension; nullptr means 404.
const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view path);

// The asset's bytes, inflated from its zlib stream and checked against raw_size.
Result<std::string> inflate_asset(const EmbeddedAsset& asset);

// Assets inflated once, on their first request, and kept: every page load
// and every window asks for the same bundle, and inflating it took longer
// than anything else the shell does for a page's assets. The few hundred
// kilobytes stay for the life of the shell. Not thread-safe (the scheme
// handlers run on the main thread).
class InflatedAssets {
 public:
  // Valid as long as this object; a damaged asset fails every time.
  Result<std::string_view> bytes(const EmbeddedAsset& asset);

 private:
  std::unordered_map<const EmbeddedAsset*, std::string> inflated_;
};

}  // namespace zarp::shell
