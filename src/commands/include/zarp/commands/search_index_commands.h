// The full-text index's commands: search_index_status, search_index_update,
// search_index_reconcile and search_index_query, over the process's registry.
#pragma once

#include <string_view>

#include "zarp/commands/dispatch/command.h"

namespace zarp::commands {

// Sent to every window while an update of many items is applied (the first
// index of a large owner): {owner, indexed, total}, indexed == total last.
inline constexpr std::string_view kSearchIndexProgressEvent = "search-index-progress";

void register_search_index_commands(dispatch::CommandRegistry& registry);

}  // namespace zarp::commands
