// Reading the query of a loopback sign-in's request target.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarp::oauth {

// The value of the first pair named `name` (compared byte for byte, before
// decoding) in the target's query, percent-decoded ("+" stays a plus).
// Nothing when the target has no "?", when a pair without "=" comes first
// (the search ends there), or when the decoded value is not UTF-8.
std::optional<std::string> query_param_value(std::string_view target, std::string_view name);

// A query (without "?") as a form decoder reads it
// (application/x-www-form-urlencoded): pieces between "&", empty ones
// skipped; name and value split at the first "=" (none: empty value); "+" is
// a space; percent-decoded; invalid UTF-8 as U+FFFD.
using QueryPairs = std::vector<std::pair<std::string, std::string>>;
QueryPairs form_query_pairs(std::string_view query);

// The value of the first pair with that decoded name.
std::optional<std::string> first_query_value(const QueryPairs& pairs, std::string_view name);

}  // namespace zarp::oauth
