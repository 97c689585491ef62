// Whether two secrets are the same: byte-equal, or two JSON texts of the same
// value. Key order and white space do not matter; 1 and 1.0 differ.
#pragma once

#include <string_view>

namespace zarp::credentials {

bool same_secret(std::string_view stored, std::string_view expected);

}  // namespace zarp::credentials
