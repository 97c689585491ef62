/*
 * Answers an agent's search call with a page of document keys from the account's open index.
 * Keyword mode returns the keyword query's page as it is; any other mode takes ranked keys from
 * the semantic hook, filters them against the index, fuses them with keyword results in hybrid
 * mode, and only then cuts the page. An empty optional means no answer from here: no open and
 * caught-up index, unusable arguments, or a failed keyword search.
 */
#include "zarp/search_index/agent_search.h"

#include <algorithm>

#include "document_form.h"
#include "zarp/calendar/search/rank_fusion.h"
#include "zarp/search_index/errors.h"
#include "zarp/search_index/keyword_query.h"

namespace zarp::search_index {

namespace {

constexpr std::string_view kTasksTool = "search_tasks";
constexpr std::string_view kNotesTool = "search_notes";
constexpr std::string_view kKeywordMode = "keyword";
constexpr std::string_view kHybridMode = "hybrid";
// The hybrid search fuses the best keyword results of one full page.
constexpr std::uint64_t kHybridKeywordLimit = 50;

// Points into args, so the result must not outlive it; a missing member and one that is not a
// string both give null.
const std::string* text_member(const Json& args, std::string_view key) {
  auto found = args.find(key);
  return found != args.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

// Negative, fractional and quoted numbers count as absent: a limit of -5, 2.5 or "5" gives the
// fallback.
std::uint64_t count_member(const Json& args, std::string_view key, std::uint64_t fallback) {
  auto found = args.find(key);
  return found != args.end() && found->is_number_unsigned() ? found->get<std::uint64_t>() : fallback;
}

// Every reconciled key has arrived and every change is committed and reloaded.
bool index_is_complete(AccountIndex& index) {
  {
    std::lock_guard lock(index.stale_mutex);
    // An unset stale list is not the same as an empty one: unset also means incomplete.
    if (!index.stale || !index.stale->empty()) return false;
  }
  return index.completed.load() >= index.requested.load();
}

// Whether the index holds a document with this key that passes the query's
// kind, project and completion filters; a failure to read counts as no.
bool passes_filters(AccountIndex& index, const std::string& key, const SearchQuery& query) {
  try {
    return index.reader.read([&](Xapian::Database& db) {
      const std::string term = detail::key_term(key);
      auto posting = db.postlist_begin(term);
      if (posting == db.postlist_end(term)) return false;
      Result<detail::StoredFields> fields = detail::stored_fields(db.get_document(*posting));
      if (!fields.ok()) return false;
      if (std::find(query.kinds.begin(), query.kinds.end(), fields->kind) == query.kinds.end()) return false;
      // Stored projects carry "p:" even when the item has none, so project "42" is compared as
      // "p:42" and an empty project id matches items without a project.
      if (query.project_id && fields->project != "p:" + *query.project_id) return false;
      return query.include_completed || fields->status != "done";
    });
  } catch (const Xapian::Error&) {
    return false;
  }
}

// The keyword page, or nothing when the search fails. A damaged index is
// built again on the way; the new one stays closed to agents until the front
// end has filled it.
std::optional<KeywordPage> keyword_page(SearchIndexRegistry& registry, const std::string& owner,
                                        const std::shared_ptr<AccountIndex>& index, const SearchQuery& query) {
  Result<KeywordPage> page = run_keyword_query(*index, query);
  // The rebuild does not rescue this call: page still holds the failure, so the caller gets
  // nothing.
  if (page.is(kinds::kDamaged)) (void)rebuild_damaged_index(registry, owner, index, page.failure());
  if (!page.ok()) return std::nullopt;
  return std::move(page).value();
}

// An offset past the end gives an empty array; with 45 keys, offset 40 and size 20, the last five
// are returned.
Json keys_json(const std::vector<std::string>& keys, std::uint64_t offset, std::uint64_t size) {
  Json page = Json::array();
  for (std::uint64_t i = offset; i < keys.size() && page.size() < size; ++i) page.push_back(keys[i]);
  return page;
}

}  // namespace

std::optional<Json> search_index_tool_search(SearchIndexRegistry& registry, const std::optional<std::string>& owner,
                                             const Json& args) {
  // An owner passed in wins; the registry's active one is only the substitute.
  const std::optional<std::string> chosen = owner ? owner : active_owner(registry);
  if (!chosen) return std::nullopt;
  std::shared_ptr<AccountIndex> index = find_open_index(registry, *chosen);
  if (!index || !index_is_complete(*index)) return std::nullopt;
  if (!args.is_object()) return std::nullopt;

  const std::string* tool = text_member(args, "tool");
  const std::string* text = text_member(args, "query");
  if (tool == nullptr || text == nullptr) return std::nullopt;
  SearchQuery query;
  if (*tool == kTasksTool) query.kinds = {"task"};
  else if (*tool == kNotesTool) query.kinds = {"note", "daily"};
  else return std::nullopt;
  query.query = *text;
  if (const std::string* project = text_member(args, "projectId")) query.project_id = *project;
  auto completed = args.find("includeCompleted");
  // Only a literal false leaves completed items out; a missing member or the text "false" keeps
  // them in.
  query.include_completed = !(completed != args.end() && completed->is_boolean() && !completed->get<bool>());
  query.offset = count_member(args, "offset", 0);
  query.limit = count_member(args, "limit", 20);
  const std::string* mode_member = text_member(args, "mode");
  // Modes are not validated: any text other than the two known ones takes the semantic path and is
  // echoed in the reply.
  const std::string mode = mode_member ? *mode_member : std::string(kKeywordMode);

  if (mode == kKeywordMode) {
    std::optional<KeywordPage> page = keyword_page(registry, *chosen, index, query);
    if (!page) return std::nullopt;
    Json keys = Json::array();
    for (const ResultRecord& record : page->results) keys.push_back(record.key);
    Json reply = Json::object();
    reply["keys"] = std::move(keys);
    reply["total"] = page->total;
    return reply;
  }

  std::vector<std::string> prefixes;
  for (const std::string& kind : query.kinds) prefixes.push_back(kind + ":");
  std::optional<std::vector<std::string>> semantic_keys;
  if (auto hooks = semantic_hooks(registry); hooks && hooks->query)
    semantic_keys = hooks->query(*chosen, query.query, prefixes);
  // A missing hook or a hook without a result is reported by mode name, which the caller can tell
  // apart from the empty optional used for other failures.
  if (!semantic_keys) {
    Json reply = Json::object();
    reply["unavailableMode"] = mode;
    return reply;
  }
  std::vector<std::string> ranked;
  // Without a filter the hook's keys are taken unchecked, which saves a lookup per key; with one,
  // keys that have no document in the index drop out too. The hook's order is kept either way.
  const bool filtered = query.project_id || !query.include_completed;
  for (std::string& key : *semantic_keys)
    if (!filtered || passes_filters(*index, key, query)) ranked.push_back(std::move(key));

  if (mode == kHybridMode) {
    SearchQuery keyword = query;
    // Paging belongs to the fused list, so the keyword side starts from its best result whatever
    // offset was asked for; applying the offset here as well would skip results twice.
    keyword.offset = 0;
    keyword.limit = kHybridKeywordLimit;
    std::optional<KeywordPage> page = keyword_page(registry, *chosen, index, keyword);
    if (!page) return std::nullopt;
    std::vector<std::string> keyword_keys;
    for (const ResultRecord& record : page->results) keyword_keys.push_back(record.key);
    std::vector<std::string> fused;
    for (calendar::FusedRank& rank : calendar::fuse_rankings({keyword_keys, ranked}))
      fused.push_back(std::move(rank.id));
    ranked = std::move(fused);
  }
  Json reply = Json::object();
  reply["keys"] = keys_json(ranked, query.offset, page_size(query.limit));
  // Counts the whole ranked list before paging, so in hybrid mode it is the number of fused keys,
  // not of all matches in the index.
  reply["total"] = ranked.size();
  reply["mode"] = mode;
  return reply;
}

}  // namespace zarp::search_index
