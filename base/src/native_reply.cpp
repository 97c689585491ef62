#include "zarp/base/native_reply.h"

#include "zarp/base/json_read.h"
#include "zarp/base/utf8.h"

namespace zarp {

Result<Json> native_reply_outcome(std::string_view text) {
  if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
  Result<Json> parsed = parse_json(text);
  if (!parsed) return parsed.failure();
  if (const Json* error = find_member(*parsed, "error"); error && error->is_string())
    return fail(error->get<std::string>());
  return parsed;
}

}  // namespace zarp
