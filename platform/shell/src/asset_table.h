// Looking up and inflating the embedded front-end assets.
#pragma once

#include "zarp/base/result.h"
#include "zarp/shell/assets.h"

#include <span>
#include <string>
#include <string_view>

namespace zarp::shell {

// The asset served for a request path: an exact match, else "/index.html"
// for "/" and for any route without a file extension; nullptr means 404.
const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view path);

// The asset's bytes, inflated from its zlib stream and checked against raw_size.
Result<std::string> inflate_asset(const EmbeddedAsset& asset);

}  // namespace zarp::shell
