#include "zarp/search_index/index_commands.h"

#include <algorithm>
#include <utility>

#include "zarp/base/json_read.h"
#include "zarp/search_index/errors.h"
#include "zarp/search_index/index_writes.h"
#include "zarp/search_index/keyword_query.h"

namespace zarp::search_index {

namespace {

// Runs `work` on the owner's index. When the engine finds the index damaged,
// it is built again empty (as an open does with an index it cannot read) and
// `work` runs once more, on the new index.
template <typename Work>
Result<Json> on_sound_index(SearchIndexRegistry& registry, std::string_view owner, Work&& work) {
  std::shared_ptr<AccountIndex> index = ZARP_TRY(open_account_index(registry, owner));
  Result<Json> answer = work(*index);
  if (!answer.is(kinds::kDamaged)) return answer;
  index = ZARP_TRY(rebuild_damaged_index(registry, owner, index, answer.failure()));
  return work(*index);
}

}  // namespace

Result<Json> index_status(SearchIndexRegistry& registry, std::string_view owner) {
  return on_sound_index(registry, owner, [](AccountIndex& index) -> Result<Json> {
    IndexFigures figures;
    try {
      figures = index_figures(index);
    } catch (const Xapian::Error& e) {
      return engine_failure(e);
    }
    Json reply = Json::object();
    reply["version"] = kIndexVersion;
    reply["documents"] = figures.documents;
    reply["known"] = figures.known;
    reply["pending"] = figures.pending;
    return reply;
  });
}

Result<Json> index_update(SearchIndexRegistry& registry, std::string_view owner, const std::vector<SearchItem>& upserts,
                          const std::vector<std::string>& removals, const ApplyProgress& progress) {
  ZARP_TRY_STATUS(open_account_index(registry, owner));
  set_active_owner(registry, std::string(owner));
  return on_sound_index(registry, owner, [&](AccountIndex& index) -> Result<Json> {
    {
      // The index was emptied by damage: the front end learns it here and
      // sends everything again through a reconcile.
      std::lock_guard stale(index.stale_mutex);
      if (std::optional<std::string> damage = std::exchange(index.unreported_damage, std::nullopt))
        return fail(std::move(*damage));
    }
    ZARP_TRY_STATUS(apply_index_changes(index, upserts, removals, progress));
    if (auto hooks = semantic_hooks(registry); hooks && hooks->enqueue)
      hooks->enqueue(std::string(owner), upserts, removals);
    return Json(nullptr);
  });
}

Result<Json> index_reconcile(SearchIndexRegistry& registry, std::string_view owner,
                             const std::map<std::string, std::string>& fingerprints) {
  ZARP_TRY_STATUS(open_account_index(registry, owner));
  set_active_owner(registry, std::string(owner));
  return on_sound_index(registry, owner, [&](AccountIndex& index) -> Result<Json> {
    std::vector<std::string> gone;
    {
      std::lock_guard known(index.known_mutex);
      for (const auto& [key, fingerprint] : index.known)
        if (!fingerprints.contains(key)) gone.push_back(key);
    }
    ZARP_TRY_STATUS(apply_index_changes(index, {}, gone));

    // An update that landed since the first pass is seen here.
    Json wanted = Json::array();
    std::set<std::string> stale;
    {
      std::lock_guard known(index.known_mutex);
      for (const auto& [key, fingerprint] : fingerprints) {
        auto held = index.known.find(key);
        if (held != index.known.end() && held->second == fingerprint) continue;
        wanted.push_back(key);  // the map is ordered by the keys' bytes
        stale.insert(key);
      }
      std::lock_guard stale_lock(index.stale_mutex);
      index.stale = std::move(stale);
      // Every key is asked for again: a damage not yet answered is moot.
      index.unreported_damage.reset();
    }
    if (auto hooks = semantic_hooks(registry); hooks && hooks->backfill) hooks->backfill(std::string(owner));
    return wanted;
  });
}

Result<Json> index_query(SearchIndexRegistry& registry, std::string_view owner, const SearchQuery& query) {
  return on_sound_index(registry, owner, [&](AccountIndex& index) -> Result<Json> {
    KeywordPage page = ZARP_TRY(run_keyword_query(index, query));
    return keyword_page_json(page);
  });
}

Result<std::map<std::string, std::string>> fingerprints_from_value(const Json& value) {
  if (!value.is_object()) return fail(invalid_type_text(value, "a map"));
  std::map<std::string, std::string> fingerprints;
  for (const auto& [key, fingerprint] : value.items()) fingerprints[key] = ZARP_TRY(to_string_value(fingerprint));
  return fingerprints;
}

}  // namespace zarp::search_index
