// The invoke key: 16 random bytes in Z85, 20 characters, made once per
// process. Pages send it with every call; it is never stored, logged or shown.
#pragma once

#include <string>

#include "zarp/base/result.h"

namespace zarp::builder {

Result<std::string> make_invoke_key();

}  // namespace zarp::builder
