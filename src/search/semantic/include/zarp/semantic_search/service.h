// Semantic search as the rest of the program sees it: the start-up step that
// creates the runtime, the settings file that remembers the switch, the
// status record the front end shows, the bodies of the three commands, and
// the hooks through which the full-text index hands it work.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/search_index/registry.h"
#include "zarp/semantic_search/runtime.h"

namespace zarp::semantic_search {

struct StartOptions {
  std::filesystem::path data_folder;
  std::filesystem::path model_folder;
  bool enabled = false;  // from the settings file (read by the set-up step)
  RuntimeEnvironment env;
};

// Creates the runtime (the model ready when both files have their sizes and
// the build knows their digests, else missing), starts "semantic-embed" and,
// when switched on with the model missing, the download. A failure of either
// start is answered and no runtime is made.
Result<std::shared_ptr<SemanticRuntime>> start_semantic_search(StartOptions options);

// Lets the index hand over updates, start backfills and ask semantic queries.
void connect_to_search_index(const std::shared_ptr<SemanticRuntime>& runtime,
                             search_index::SearchIndexRegistry& registry);

// "semantic-search.json" in the data folder: {"enabled":true} or
// {"enabled":false}, written atomically; the system's error text otherwise.
Status write_semantic_settings(SemanticRuntime& runtime);

// {enabled, model, space, downloadBytes, embedded, pending}; `embedded` and
// `pending` for the owner (0 without one, or when its store is not open).
Json semantic_status_json(SemanticRuntime& runtime, const std::optional<std::string>& owner);

// Switching on starts the download when needed and, with an owner, a
// backfill; switching off empties the queue and the pending counters.
Result<Json> set_semantic_enabled(const std::shared_ptr<SemanticRuntime>& runtime,
                                  search_index::SearchIndexRegistry* registry, bool enabled,
                                  const std::optional<std::string>& owner);

// Switches off and deletes the model and every vector store; the pending
// counters stay as they are.
Result<Json> delete_semantic_data(SemanticRuntime& runtime, const std::optional<std::string>& owner);

}  // namespace zarp::semantic_search
