// Failure texts of the authorisation checks, shown to the page verbatim.
#pragma once

#include <string_view>

namespace zarp::acl::errors {

inline constexpr std::string_view kNotAllowed = "Command {} not allowed by ACL";
inline constexpr std::string_view kUrlNotAllowed = "Not allowed to open url {}";

}  // namespace zarp::acl::errors
