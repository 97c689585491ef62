// The failure texts of the full-text index, shown to the user as they stand.
#pragma once

#include <string>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp::search_index::errors {

// Every failure of the index begins with this, followed by the reason.
inline constexpr std::string_view kPrefix = "SEARCH_INDEX: ";
inline constexpr std::string_view kInvalidOwner = "SEARCH_INDEX: invalid owner";
inline constexpr std::string_view kQueryTooLong = "搜索关键词过长";

inline std::string prefixed(std::string_view reason) { return std::string(kPrefix) + std::string(reason); }

// The line on standard error when an index found damaged is built again
// empty: the index's folder name and the engine's failure.
inline constexpr std::string_view kRebuiltLine = "search index {}: damaged, built again empty: {}";

}  // namespace zarp::search_index::errors

namespace zarp::search_index::kinds {

// The index's files are damaged: what the engine reads is not an index (or no
// longer there). The index is built again empty, as at a failed open.
inline constexpr FailureKind kDamaged{"search_index.damaged"};

}  // namespace zarp::search_index::kinds
