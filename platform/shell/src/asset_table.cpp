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
  auto last = path.substr(path.rfind('/') + 1);
  auto dot = last.rfind('.');
  return dot != std::string_view::npos && dot > 0 && dot + 1 < last.size();
}

}  // namespace

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty()) path = "/";
  if (auto* a = exact(table, path)) return a;
  if (path.back() == '/' || !has_extension(path)) return exact(table, "/index.html");
  return nullptr;
}

Result<std::string> inflate_asset(const EmbeddedAsset& asset) {
  std::string out(asset.raw_size, '\0');
  uLongf out_len = static_cast<uLongf>(asset.raw_size);
  int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &out_len, asset.data, static_cast<uLong>(asset.size));
  // An empty file still has a zlib stream; uncompress reports Z_BUF_ERROR for a 0-byte target.
  if (asset.raw_size == 0 && (rc == Z_OK || rc == Z_BUF_ERROR)) return std::string();
  if (rc != Z_OK || out_len != asset.raw_size) return fail("embedded asset " + std::string(asset.path) + " is damaged");
  return out;
}

Result<std::string_view> InflatedAssets::bytes(const EmbeddedAsset& asset) {
  if (auto kept = inflated_.find(&asset); kept != inflated_.end()) return std::string_view(kept->second);
  auto inflated = ZARP_TRY(inflate_asset(asset));
  return std::string_view(inflated_.emplace(&asset, std::move(inflated)).first->second);
}

}  // namespace zarp::shell
