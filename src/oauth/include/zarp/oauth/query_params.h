// Reading the query of a loopback sign-in's request target.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarp::oauth {

// The value of the first pair named `name` (compared byte for byte, before
// decoding) in the target's query, percent-decoded ("+" stays a plus).
// Nothing when the target has no "?", when a pair without "=" comes first
// (the search ends there), or when the decoded value is not UTF-8.
std::optional<std::string> query_param_value(std::string_view target, std::string_view name);

}  // namespace zarp::oauth
