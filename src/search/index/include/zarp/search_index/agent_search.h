// The agents' search over the user's tasks and notes (the MCP tools
// search_tasks and search_notes, and an agent run's search socket). It answers
// keys only, and nothing at all while the index cannot be trusted to be
// complete, so that the caller falls back to its own search.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/search_index/registry.h"

namespace zarp::search_index {

// `args` is the tool call's object: tool ("search_tasks" or "search_notes"),
// query, projectId, includeCompleted, offset, limit, mode ("keyword" by
// default; "hybrid" fuses keyword and semantic rankings, any other mode uses
// the semantic ranking alone). Wrong types count as absent.
//
// Answers {keys, total} in keyword mode; {keys, total, mode} for a semantic
// or hybrid search; {unavailableMode} when semantic search was not set up
// (the registry has no semantic hooks) or cannot answer; and
// nothing when no owner is given or active, the owner's index is not open,
// no reconcile has run since it opened, keys a reconcile asked for are still
// missing, a change is not yet committed, the tool is unknown, the query is
// not a text, or the keyword search fails.
std::optional<Json> search_index_tool_search(SearchIndexRegistry& registry, const std::optional<std::string>& owner,
                                             const Json& args);

}  // namespace zarp::search_index
