// Looking up and inflating the embedded front-end assets.
#pragma once

#include "zarp/base/result.h"
#include "zarp/shell/assets.h"

#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace zarp::shell {

// The asset served for a request path: an exact match, else "/index.html"
// for "/" and for any route without a file extension; nullptr means 404.
const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view path);

// The asset's bytes, inflated from its zlib stream and checked against raw_size.
Result<std::string> inflate_asset(const EmbeddedAsset& asset);

// The files an entry document loads from the application itself: the
// root-relative `src` and `href` values with a file extension, in order.
std::vector<std::string> entry_document_files(std::string_view html);

// Assets inflated once, on their first request or ahead of it, and kept:
// every page load and every window asks for the same bundle, and inflating
// it took longer than anything else the shell does for a page's assets. The
// few hundred kilobytes stay for the life of the shell.
class InflatedAssets {
 public:
  InflatedAssets() = default;
  InflatedAssets(const InflatedAssets&) = delete;
  InflatedAssets& operator=(const InflatedAssets&) = delete;
  ~InflatedAssets();  // waits for the inflating ahead

  // Valid as long as this object; a damaged asset fails every time.
  Result<std::string_view> bytes(const EmbeddedAsset& asset);

  // Inflates "/index.html" and the files it loads on a thread of its own,
  // while the program starts: the first page's requests, answered on the
  // main thread, then find them ready. Once per object.
  void inflate_entry_ahead(std::span<const EmbeddedAsset> table);

 private:
  std::mutex mutex_;
  std::unordered_map<const EmbeddedAsset*, std::string> inflated_;
  std::thread ahead_;
};

}  // namespace zarp::shell
