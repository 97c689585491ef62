// Semantic and hybrid search for search_notes and search_tasks: the
// application's search index answers keys, which are mapped back to the
// snapshot's library, filtered, de-duplicated and cached per request. Inside
// the application the index is asked directly; the run's tool server asks it
// through the run's search socket.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "zarp/agent/mcp/read_tools.h"
#include "zarp/base/json.h"

namespace zarp::search_index {
class SearchIndexRegistry;
}

namespace zarp::agent::mcp {

// Distinct requests one snapshot caches; a further one is declined.
inline constexpr std::size_t kMaxCachedSearches = 64;
// Hits a search collects at most; a service reporting more is declined.
inline constexpr std::size_t kMaxSearchHits = 250;
// Keys asked of the service per call.
inline constexpr std::size_t kSearchPageSize = 50;

// One page of a hit list: library positions, and the list's length.
struct SearchPage {
  std::vector<std::size_t> positions;
  std::size_t total = 0;
};

// The transport, chosen once per process before the first search; a later
// call is ignored. Without either, every semantic search is declined.
void use_search_socket(const std::filesystem::path& socket);
void use_search_registry(search_index::SearchIndexRegistry& registry);

// The page for the request's offset and limit, or nothing (declined) for
// keyword requests and for every failure of the service.
std::optional<SearchPage> semantic_tool_search(SnapshotIndex& index, const Json& library, bool tasks,
                                               const Json& request);

// One request line to the socket at `path` and its answer line: nothing when
// the socket cannot be reached, times out (1 s to send, 3 s per read), the
// answer is not JSON or says `unavailable`.
std::optional<Json> search_socket_call(const std::filesystem::path& path, const Json& request);

}  // namespace zarp::agent::mcp
