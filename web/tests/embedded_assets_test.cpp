// The embedded table must be exactly the front end's build output: every file,
// byte for byte once inflated, under its served path and MIME type.
#include "zarp/checkout/paths.h"
#include "zarp/shell/assets.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using zarp::shell::EmbeddedAsset;

// Failed checks here are non-fatal, so the string is returned even after an error and the caller's
// comparison still runs.
std::string inflate_asset(const EmbeddedAsset& asset) {
  std::string out(asset.raw_size, '\0');
  // Goes in as the buffer's capacity and comes back as the bytes written, so a stream shorter than
  // raw_size fails the length check and a longer one fails the Z_OK check.
  uLongf length = static_cast<uLongf>(asset.raw_size);
  // A zero-length destination still needs a valid pointer for zlib.
  unsigned char scratch = 0;
  auto* dest = asset.raw_size == 0 ? &scratch : reinterpret_cast<Bytef*>(out.data());
  const int rc = uncompress(dest, &length, asset.data, static_cast<uLong>(asset.size));
  EXPECT_EQ(rc, Z_OK) << asset.path;
  EXPECT_EQ(length, asset.raw_size) << asset.path;
  return out;
}

std::map<std::string, std::string> dist_files() {
  std::map<std::string, std::string> files;
  const fs::path root = zarp::checkout::build_path(ZARP_WEB_DIST);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    // Binary mode prevents newline translation, which would break the byte comparison on Windows.
    std::ifstream in(entry.path(), std::ios::binary);
    // Keys take the served form: root/js/app.js becomes "/js/app.js", with forward slashes on
    // every platform.
    files["/" + entry.path().lexically_relative(root).generic_string()] =
        std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

TEST(EmbeddedAssets, HoldsEveryBuiltFileByteForByte) {
  const auto expected = dist_files();
  // Without this, an empty build directory would match an empty table and pass.
  ASSERT_FALSE(expected.empty());

  std::map<std::string, std::string> embedded;
  for (const auto& asset : zarp::shell::embedded_assets()) {
    // A repeated path would overwrite its earlier entry unnoticed here; the ordering test below
    // catches it.
    embedded[std::string(asset.path)] = inflate_asset(asset);
  }
  EXPECT_EQ(embedded, expected);
}

TEST(EmbeddedAssets, IsSortedByPathWithoutRepeats) {
  const auto assets = zarp::shell::embedded_assets();
  // Looks for a neighbour pair that is not strictly increasing: "/a", "/a" matches through
  // equality, "/b", "/a" through order. Reaching the end means neither occurs.
  EXPECT_TRUE(std::adjacent_find(assets.begin(), assets.end(),
                                 [](const auto& a, const auto& b) { return a.path >= b.path; }) == assets.end());
}

TEST(EmbeddedAssets, ServesTextWithCharsetAndScriptsAsJavaScript) {
  const auto assets = zarp::shell::embedded_assets();
  const auto index = std::find_if(assets.begin(), assets.end(), [](const auto& a) { return a.path == "/index.html"; });
  // Must be fatal, since the next line dereferences the iterator.
  ASSERT_NE(index, assets.end());
  EXPECT_EQ(index->mime, "text/html; charset=utf-8");

  int scripts = 0;
  for (const auto& asset : assets) {
    if (asset.path.ends_with(".js")) {
      ++scripts;
      EXPECT_EQ(asset.mime, "text/javascript; charset=utf-8") << asset.path;
    }
    if (asset.path.ends_with(".css")) {
      EXPECT_EQ(asset.mime, "text/css; charset=utf-8") << asset.path;
    }
  }
  // Keeps the script check from passing merely because no .js asset was seen.
  EXPECT_GT(scripts, 0);
}

}  // namespace
