/*
 * Finds the embedded asset for a request path and turns its zlib stream into bytes that stay in
 * memory. find_asset picks the table entry; InflatedAssets::bytes inflates it on first use and
 * keeps the result under the entry's address, so the table must stay in place. The thread started
 * by inflate_entry_ahead fills the same map through bytes, and the mutex orders it with other
 * callers.
 */
#include "asset_table.h"

#include <zlib.h>

namespace zarp::shell {
namespace {

const EmbeddedAsset* exact(std::span<const EmbeddedAsset> table, std::string_view path) {
  for (const auto& a : table)
    if (a.path == path) return &a;
  return nullptr;
}

bool has_extension(std::string_view path) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is examined.
  auto last = path.substr(path.rfind('/') + 1);
  auto dot = last.rfind('.');
  // A dot at either end does not count: ".env" and "file." have no extension, "app.js" has one.
  return dot != std::string_view::npos && dot > 0 && dot + 1 < last.size();
}

}  // namespace

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
  path = path.substr(0, path.find_first_of("?#"));
  // Also keeps path.back() below defined, for example after "?x=1" was cut down to nothing.
  if (path.empty()) path = "/";
  if (auto* a = exact(table, path)) return a;
  // "/settings" gets the entry page so that the page can route it, while a missing "/app.js" gives
  // nullptr instead of HTML.
  if (path.back() == '/' || !has_extension(path)) return exact(table, "/index.html");
  return nullptr;
}

Result<std::string> inflate_asset(const EmbeddedAsset& asset) {
  std::string out(asset.raw_size, '\0');
  // Goes in as the capacity and comes back as the bytes written, so a stream shorter than raw_size
  // is caught below.
  uLongf out_len = static_cast<uLongf>(asset.raw_size);
  int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &out_len, asset.data, static_cast<uLong>(asset.size));
  // An empty file still has a zlib stream; uncompress reports Z_BUF_ERROR for a 0-byte target.
  if (asset.raw_size == 0 && (rc == Z_OK || rc == Z_BUF_ERROR)) return std::string();
  if (rc != Z_OK || out_len != asset.raw_size) return fail("embedded asset " + std::string(asset.path) + " is damaged");
  return out;
}

std::vector<std::string> entry_document_files(std::string_view html) {
  std::vector<std::string> files;
  // The leading space keeps "data-src=" from matching. All src values come out before the href
  // values.
  for (std::string_view attribute : {" src=\"", " href=\""}) {
    for (auto at = html.find(attribute); at != std::string_view::npos; at = html.find(attribute, at + 1)) {
      const auto start = at + attribute.size();
      const auto end = html.find('"', start);
      if (end == std::string_view::npos) break;
      const std::string_view value = html.substr(start, end - start);
      // Root-relative only: "//host/x" names another origin.
      if (value.starts_with('/') && !value.starts_with("//") &&
          has_extension(value.substr(0, value.find_first_of("?#"))))
        files.emplace_back(value);
    }
  }
  return files;
}

InflatedAssets::~InflatedAssets() {
  // Destroying a joinable std::thread ends the process, and the thread still uses the map and the
  // mutex.
  if (ahead_.joinable()) ahead_.join();
}

Result<std::string_view> InflatedAssets::bytes(const EmbeddedAsset& asset) {
  // Entries are never removed and a node keeps its place: the view outlives the lock.
  std::lock_guard lock(mutex_);
  if (auto kept = inflated_.find(&asset); kept != inflated_.end()) return std::string_view(kept->second);
  // Inflating happens under the lock, so a second caller for the same asset waits and then finds
  // it kept. A failure returns before anything is stored.
  auto inflated = ZARP_TRY(inflate_asset(asset));
  return std::string_view(inflated_.emplace(&asset, std::move(inflated)).first->second);
}

void InflatedAssets::inflate_entry_ahead(std::span<const EmbeddedAsset> table) {
  // A finished thread stays joinable until it is joined, so a later call does nothing.
  if (ahead_.joinable()) return;
  // The span is copied but not the entries it points to, which must outlive the thread.
  ahead_ = std::thread([this, table] {
    try {
      const EmbeddedAsset* entry = exact(table, "/index.html");
      if (entry == nullptr) return;
      auto html = bytes(*entry);
      if (!html.ok()) return;  // the request reports it
      for (const std::string& path : entry_document_files(*html))
        if (const EmbeddedAsset* file = find_asset(table, path)) (void)bytes(*file);
    } catch (...) {
      // Out of memory: each request inflates its own file as before.
    }
  });
}

}  // namespace zarp::shell
