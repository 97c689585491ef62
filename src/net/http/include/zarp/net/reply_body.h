// Reading a reply: its body as bounded UTF-8 text and its header values as
// plain text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"
#include "zarp/net/http.h"

namespace zarp::net {

namespace errors {
inline constexpr std::string_view kBodyExceeds10MiB = "HTTP response exceeds 10 MiB";
inline constexpr std::string_view kBodyNotUtf8 = "response body is not valid UTF-8";
}  // namespace errors

// The body as UTF-8 text of at most 10 MiB (send the request with the
// default body limit): "HTTP response exceeds 10 MiB" when the server sent
// more, the UTF-8 failure when it is not text.
Result<std::string> http_body_read_limited(const Reply& reply);

// The header's value, or nothing when it is absent or holds a byte that is
// neither a tab nor visible ASCII (0x20 to 0x7E).
std::optional<std::string> response_header_text(const Reply& reply, std::string_view name);

}  // namespace zarp::net
