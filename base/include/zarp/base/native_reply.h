// The answer of a native request made with a reply function (places,
// recorder): one UTF-8 JSON text; an object whose `error` member is a text is
// that failure, any other JSON value the result.
#pragma once

#include <string_view>

#include "zarp/base/json.h"

namespace zarp {

// Not UTF-8: "stream did not contain valid UTF-8"; not JSON: the reader's text.
Result<Json> native_reply_outcome(std::string_view text);

}  // namespace zarp
