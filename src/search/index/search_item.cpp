/*
 * Turns parsed JSON into search items and queries, driven by two constant tables that pair each
 * JSON member name with the struct field it fills. The single-record functions hand their table to
 * one shared reader, and the list function applies the item function to its elements, so both
 * paths follow the same rules. Failures come back through the Result.
 */
#include "zarp/search_index/search_item.h"

#include <array>

#include "zarp/base/json_read.h"
#include "zarp/base/record_members.h"

namespace zarp::search_index {

namespace {

using records::Member;
using records::Presence;
using records::read_field;

// Every member but the required ones may be left out, trailing ones of the
// array form included.
constexpr std::array<Member<SearchItem>, 9> kItemMembers{{
    {"key", Presence::required, read_field<&SearchItem::key>},
    {"kind", Presence::required, read_field<&SearchItem::kind>},
    {"id", Presence::required, read_field<&SearchItem::id>},
    {"title", Presence::defaulted, read_field<&SearchItem::title>},
    {"body", Presence::defaulted, read_field<&SearchItem::body>},
    {"status", Presence::defaulted, read_field<&SearchItem::status>},
    {"projectId", Presence::defaulted, read_field<&SearchItem::project_id>},
    {"updatedAt", Presence::defaulted, read_field<&SearchItem::updated_at>},
    {"fingerprint", Presence::required, read_field<&SearchItem::fingerprint>},
}};

// Only the query text must be present, so {"query":"plan"} is enough. Keep the order when editing,
// because the array form goes by position.
constexpr std::array<Member<SearchQuery>, 6> kQueryMembers{{
    {"query", Presence::required, read_field<&SearchQuery::query>},
    {"kinds", Presence::defaulted, read_field<&SearchQuery::kinds>},
    {"projectId", Presence::defaulted, read_field<&SearchQuery::project_id>},
    {"includeCompleted", Presence::defaulted, read_field<&SearchQuery::include_completed>},
    {"offset", Presence::defaulted, read_field<&SearchQuery::offset>},
    {"limit", Presence::defaulted, read_field<&SearchQuery::limit>},
}};

}  // namespace

Result<SearchItem> search_item_from_value(const Json& value) {
  return records::read_record(value, "SearchItem", kItemMembers);
}

// Passing the single-item function as the element reader keeps required members required inside
// lists too.
Result<std::vector<SearchItem>> search_items_from_value(const Json& value) {
  return records::read_list<SearchItem, &search_item_from_value>(value);
}

Result<SearchQuery> search_query_from_value(const Json& value) {
  return records::read_record(value, "SearchQuery", kQueryMembers);
}

}  // namespace zarp::search_index
