// Classifying the origin of a calling page.
#pragma once

#include "zarp/shell/shell.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarp::shell {

inline constexpr std::string_view kAppScheme = "zarp-app";
inline constexpr std::string_view kIpcScheme = "ipc";
inline constexpr std::string_view kAppOrigin = "zarp-app://localhost";
inline constexpr std::string_view kAppBaseUrl = "zarp-app://localhost/";

struct OriginParts {
  std::string scheme;  // lower case
  std::string host;    // lower case
  int port = -1;       // -1: the scheme's default (or none)
};

// Scheme, host and port of an origin or URL ("http://localhost:3100/x").
std::optional<OriginParts> parse_origin(std::string_view text);

// The origin text of a URL: "scheme://host[:port]".
std::string origin_of(std::string_view url);

OriginKind classify_origin(std::string_view origin, const std::optional<std::string>& dev_server_url,
                           const std::vector<std::string>& app_schemes);

// Whether pages of this kind are the application's own (they get CORS answers).
inline bool is_local(OriginKind kind) { return kind != OriginKind::remote; }

}  // namespace zarp::shell
