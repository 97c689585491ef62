// The one pattern language of the permission data: "*" stands for any run of
// characters (none included, "/" included), every other character for itself.
#pragma once

#include <string_view>

namespace zarp::acl {

// Whole-text, case-sensitive match.
bool glob_match(std::string_view pattern, std::string_view text);

// Window and web-view label patterns ("main", "plugin-dev-*").
inline bool label_matches(std::string_view pattern, std::string_view label) { return glob_match(pattern, label); }

}  // namespace zarp::acl
