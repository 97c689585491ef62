// What the front end sends to the index (SearchItem) and asks of it
// (SearchQuery), with their JSON forms: an object by key, or an array holding
// the values in member order (trailing optional values may be left out).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::search_index {

// One task, note or daily note. `key` is the kind, a colon and the item id
// ("task:…", "note:…", "daily:…"); `id` is accepted and not stored.
struct SearchItem {
  std::string key;
  std::string kind;
  std::string id;
  std::string title;
  std::string body;
  std::optional<std::string> status;  // "done" marks a completed task
  std::optional<std::string> project_id;
  std::optional<std::string> updated_at;  // kept and returned as given
  std::string fingerprint;                // the front end's digest, compared as an opaque text
};

struct SearchQuery {
  std::string query{};
  std::vector<std::string> kinds{};  // empty: every kind
  std::optional<std::string> project_id{};
  bool include_completed = true;
  std::uint64_t offset = 0;
  std::uint64_t limit = 20;
};

// Readers with the strict JSON rules: a missing required member, a wrong
// type, a member given twice, or a negative or fractional offset or limit
// fails with the reader's reason (the dispatcher wraps it as an argument error).
Result<SearchItem> search_item_from_value(const Json& value);
Result<std::vector<SearchItem>> search_items_from_value(const Json& value);
Result<SearchQuery> search_query_from_value(const Json& value);

}  // namespace zarp::search_index
