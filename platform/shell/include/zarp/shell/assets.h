// The front end's build output, embedded in the program as a table of
// zlib-compressed files. The table is generated at build time from web/dist.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace zarp::shell {

struct EmbeddedAsset {
  std::string_view path;      // "/index.html", "/assets/index-abc.js"
  std::string_view mime;      // "text/html; charset=utf-8"
  const unsigned char* data;  // zlib stream
  std::size_t size;           // bytes of the zlib stream
  std::size_t raw_size;       // bytes once inflated
};

// Defined by the generated source of the web assets library.
std::span<const EmbeddedAsset> embedded_assets();

}  // namespace zarp::shell
