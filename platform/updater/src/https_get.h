// One GET over HTTPS with libcurl: https only (redirects included), the
// system's trust store (plus a CA file when given), a total time limit, a
// size limit, and the body's start and chunks reported as they arrive.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::updater {

struct GetOptions {
  long timeout_ms = 30000;
  std::size_t max_bytes = 1 << 20;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string ca_file;
  // Once, before the first chunk: the announced length, when the server gave one.
  std::function<void(std::optional<std::uint64_t> content_length)> on_start;
  std::function<void(std::size_t chunk_length)> on_chunk;
};

Result<std::string> https_get(const std::string& url, const GetOptions& options);

// "https://" addresses only; the updater refuses anything else up front.
bool is_https_address(std::string_view url);

}  // namespace zarp::updater
