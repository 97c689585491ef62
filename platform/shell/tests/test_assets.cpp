// The asset table of the tests: the files of tests/pages, compressed on first use.
#include "zarp/checkout/paths.h"
#include "zarp/shell/assets.h"

#include <zlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zarp::shell {
namespace {

// Owns the compressed bytes that the asset table points to.
struct Stored {
  std::string path, mime;
  std::vector<unsigned char> data;
  std::size_t raw_size = 0;
};

Stored load(const char* name, const char* mime) {
  std::ifstream in(zarp::checkout::source_path(ZARP_SHELL_TEST_PAGES).string() + "/" + name, std::ios::binary);
  std::stringstream raw;
  raw << in.rdbuf();
  std::string bytes = raw.str();
  // compressBound gives the worst-case size for the buffer. compress then overwrites size with the
  // length really used, and the resize below cuts the buffer to it.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  Stored s{std::string("/") + name, mime, std::vector<unsigned char>(size), bytes.size()};
  compress(s.data.data(), &size, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()));
  s.data.resize(size);
  return s;
}

}  // namespace

std::span<const EmbeddedAsset> embedded_assets() {
  // Both statics are built once, on the first call, and stored must come first. The table keeps
  // pointers into its buffers, so stored must not change afterwards, and the returned span stays
  // valid between calls.
  static const std::vector<Stored> stored{load("index.html", "text/html; charset=utf-8"),
                                          load("app.js", "text/javascript; charset=utf-8")};
  static const std::vector<EmbeddedAsset> table = [] {
    std::vector<EmbeddedAsset> t;
    for (const auto& s : stored) t.push_back({s.path, s.mime, s.data.data(), s.data.size(), s.raw_size});
    return t;
  }();
  return table;
}

}  // namespace zarp::shell
