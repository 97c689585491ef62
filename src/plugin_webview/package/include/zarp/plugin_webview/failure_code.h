// The plugin host's failures are its code constants (lower snake_case texts
// held as string_view); this makes one a Failure.
#pragma once

#include <string>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp::plugin_webview {

inline Failure code(std::string_view text) { return fail(std::string(text)); }

}  // namespace zarp::plugin_webview
