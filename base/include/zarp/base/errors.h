// Failure texts are constants used verbatim: users see exactly these strings,
// and tests compare against the same constants. Each module declares its own
// texts in an `errors` namespace next to its code, following this pattern:
//
//   namespace zarp::dispatch::errors {
//   inline constexpr std::string_view kNotAllowed = "Command {} not allowed by ACL";
//   }
//
// Texts with a placeholder use "{}" and are filled with format_text().
//
// Code never decides on a failure by its text. A failure a caller branches on
// is raised with a kind (result.h): a shared code from zarp/base/failure_codes.h,
// or a kind in a `kinds` namespace beside the module's `errors`.
#pragma once

#include <string>
#include <string_view>

namespace zarp {

// Replaces each "{}" in order with the next argument; missing arguments leave "{}".
std::string format_text(std::string_view pattern, std::initializer_list<std::string_view> args);

// "description (os error N)", the form every failure text uses when it embeds
// a system error.
std::string os_error_text(int errnum);

}  // namespace zarp
