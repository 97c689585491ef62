// The agent runtime may not reach other files or rebuild the store file: any
// SQL text naming ATTACH, DETACH or VACUUM as a word is refused outright.
#pragma once

#include <string_view>

#include "zarp/base/result.h"

namespace zarp::durable {

namespace errors {
inline constexpr const char* kStatementNotAllowed = "这条存储语句不被允许";
}  // namespace errors

// Words are maximal runs of ASCII letters, digits and "_"; case is ignored.
// Quoting is not looked at, so a refused word inside a literal, identifier or
// comment is refused too, while longer words containing one pass.
Status check_statement(std::string_view sql);

}  // namespace zarp::durable
