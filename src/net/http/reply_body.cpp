/*
 * Turns parts of a reply into text or refuses them whole; nothing is trimmed or repaired.
 */
#include "zarp/net/reply_body.h"

#include "zarp/base/utf8.h"

namespace zarp::net {

Result<std::string> http_body_read_limited(const Reply& reply) {
  // The size test matters for a request sent with a larger body_limit, where body_exceeded can
  // stay false above 10 MiB.
  if (reply.body_exceeded || reply.body.size() > kDefaultBodyLimit) return fail(std::string(errors::kBodyExceeds10MiB));
  if (!is_valid_utf8(reply.body)) return fail(std::string(errors::kBodyNotUtf8));
  return reply.body;
}

std::optional<std::string> response_header_text(const Reply& reply, std::string_view name) {
  auto value = reply.header(name);
  if (!value) return std::nullopt;
  for (unsigned char c : *value)
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return std::nullopt;
  return std::string(*value);
}

}  // namespace zarp::net
