// The failure texts of the full-text index, shown to the user as they stand.
#pragma once

#include <string>
#include <string_view>

namespace zarp::search_index::errors {

// Every failure of the index begins with this, followed by the reason.
inline constexpr std::string_view kPrefix = "SEARCH_INDEX: ";
inline constexpr std::string_view kInvalidOwner = "SEARCH_INDEX: invalid owner";
inline constexpr std::string_view kQueryTooLong = "搜索关键词过长";

inline std::string prefixed(std::string_view reason) { return std::string(kPrefix) + std::string(reason); }

}  // namespace zarp::search_index::errors
