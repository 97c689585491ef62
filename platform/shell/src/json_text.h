// JSON text for pages: invalid UTF-8 becomes U+FFFD instead of throwing.
#pragma once

#include "zarp/shell/shell.h"

#include <string>

namespace zarp::shell {

inline std::string dump_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace zarp::shell
