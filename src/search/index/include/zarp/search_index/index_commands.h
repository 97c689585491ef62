// The bodies of the four index commands. The front end reconciles with the
// fingerprint of every item it holds, sends the keys the answer names with
// an update, and then sends every edit the same way; it queries with paging.
// Each body opens the owner's index on first use and blocks (files, engine):
// the commands run them as blocking jobs.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/search_index/index_writes.h"
#include "zarp/search_index/registry.h"
#include "zarp/search_index/search_item.h"

namespace zarp::search_index {

// The layout version the status reports.
inline constexpr int kIndexVersion = 1;

// {version, documents (committed and reloaded), known (applied), pending}.
Result<Json> index_status(SearchIndexRegistry& registry, std::string_view owner);

// Makes the owner the active one, then applies the changes and hands them
// to semantic search when it is set up; answers null. `progress` hears how
// far a large batch has got (apply_index_changes).
Result<Json> index_update(SearchIndexRegistry& registry, std::string_view owner, const std::vector<SearchItem>& upserts,
                          const std::vector<std::string>& removals, const ApplyProgress& progress = {});

// Makes the owner the active one, removes the documents whose keys are not in
// `fingerprints`, and answers (ascending) the keys the index lacks or holds
// with another fingerprint; they become the stale keys that agent searches
// wait for. Semantic search, when set up and on, then backfills the owner.
Result<Json> index_reconcile(SearchIndexRegistry& registry, std::string_view owner,
                             const std::map<std::string, std::string>& fingerprints);

// One page of keyword results (keyword_query.h).
Result<Json> index_query(SearchIndexRegistry& registry, std::string_view owner, const SearchQuery& query);

// The `fingerprints` argument: an object of key → fingerprint text.
Result<std::map<std::string, std::string>> fingerprints_from_value(const Json& value);

}  // namespace zarp::search_index
