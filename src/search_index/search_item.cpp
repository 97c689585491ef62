/*
 * Turns JSON into search items and queries. Each record type has a table of members, and one
 * generic reader walks that table to fill a default-constructed record from either an object or an
 * array. The first error ends the reading and is returned, so callers never get a partly filled
 * record.
 */
#include "zarp/search_index/search_item.h"

#include <functional>
#include <span>
#include <string_view>

#include "zarp/base/errors.h"
#include "zarp/base/json_read.h"
#include "zarp/base/json_repeats.h"

namespace zarp::search_index {

namespace {

enum class Presence { required, optional };

// One member of a record: its key, whether it must be given, and how its
// value (never null for a required member) fills the record.
template <typename Record>
struct Member {
  // A view, not a copy: the text must outlive the table, as the string literals below do.
  std::string_view key;
  Presence presence;
  std::function<Status(const Json& value, Record& record)> read;
};

// Reads a record given as an object (by key) or an array (by position);
// absent optional members keep the record's defaults.
template <typename Record>
Result<Record> read_record(const Json& value, std::string_view name, std::span<const Member<Record>> members) {
  Record record;
  if (value.is_array()) {
    // Surplus elements are an error; a shorter array is accepted as long as the members it leaves
    // out are optional.
    if (value.size() > members.size()) return fail(invalid_length_text(value.size(), "fewer elements in array"));
    for (size_t i = 0; i < members.size(); ++i) {
      if (i >= value.size()) {
        // The number reported is the position of the missing required member, not the array's
        // length: a SearchItem array of three elements skips the optional positions 3 to 7 and
        // fails with 8, at fingerprint.
        if (members[i].presence == Presence::required)
          return fail(invalid_length_text(
              i, format_text("struct {} with {} elements", {name, std::to_string(members.size())})));
        continue;
      }
      ZARP_TRY_STATUS(members[i].read(value[i], record));
    }
    return record;
  }
  ZARP_TRY_STATUS(expect_object(value, format_text("struct {}", {name})));
  // Goes by the table and not by the input, so errors come up in table order and this loop does
  // not report keys the table lacks.
  for (const Member<Record>& m : members) {
    const Json* member = ZARP_TRY(find_record_member(value, m.key));
    // A null pointer means the key is absent. A member given as JSON null is present and goes to
    // its reader, which decides whether null is acceptable.
    if (member == nullptr) {
      if (m.presence == Presence::required) return fail(missing_field_text(m.key));
      continue;
    }
    ZARP_TRY_STATUS(m.read(*member, record));
  }
  return record;
}

// On failure the macro returns before the assignment, so out keeps its old value.
Status read_text(const Json& v, std::string& out) {
  out = ZARP_TRY(to_string_value(v));
  return ok();
}

// Text or null.
Status read_optional_text(const Json& v, std::optional<std::string>& out) {
  if (v.is_null()) {
    out.reset();
    return ok();
  }
  out = ZARP_TRY(to_string_value(v));
  return ok();
}

// The order is part of the input format, because array input is matched by position: a member
// inserted in the middle shifts the ones after it. With fingerprint required and last, the array
// form needs all nine elements.
const Member<SearchItem> kItemMembers[] = {
    {"key", Presence::required, [](const Json& v, SearchItem& r) { return read_text(v, r.key); }},
    {"kind", Presence::required, [](const Json& v, SearchItem& r) { return read_text(v, r.kind); }},
    {"id", Presence::required, [](const Json& v, SearchItem& r) { return read_text(v, r.id); }},
    {"title", Presence::optional, [](const Json& v, SearchItem& r) { return read_text(v, r.title); }},
    {"body", Presence::optional, [](const Json& v, SearchItem& r) { return read_text(v, r.body); }},
    {"status", Presence::optional, [](const Json& v, SearchItem& r) { return read_optional_text(v, r.status); }},
    {"projectId", Presence::optional, [](const Json& v, SearchItem& r) { return read_optional_text(v, r.project_id); }},
    {"updatedAt", Presence::optional, [](const Json& v, SearchItem& r) { return read_optional_text(v, r.updated_at); }},
    {"fingerprint", Presence::required, [](const Json& v, SearchItem& r) { return read_text(v, r.fingerprint); }},
};

// Only the first member is required, so the array ["x"] is a full query with defaults for the
// rest. The order matters here as well.
const Member<SearchQuery> kQueryMembers[] = {
    {"query", Presence::required, [](const Json& v, SearchQuery& r) { return read_text(v, r.query); }},
    {"kinds", Presence::optional,
     [](const Json& v, SearchQuery& r) -> Status {
       r.kinds = ZARP_TRY(json_as<std::vector<std::string>>(v));
       return ok();
     }},
    {"projectId", Presence::optional,
     [](const Json& v, SearchQuery& r) { return read_optional_text(v, r.project_id); }},
    {"includeCompleted", Presence::optional,
     [](const Json& v, SearchQuery& r) -> Status {
       r.include_completed = ZARP_TRY(to_bool(v));
       return ok();
     }},
    {"offset", Presence::optional,
     [](const Json& v, SearchQuery& r) -> Status {
       // Offset and limit are stored as read; no upper bound is applied here.
       r.offset = ZARP_TRY(to_u64(v));
       return ok();
     }},
    {"limit", Presence::optional,
     [](const Json& v, SearchQuery& r) -> Status {
       r.limit = ZARP_TRY(to_u64(v));
       return ok();
     }},
};

}  // namespace

Result<SearchItem> search_item_from_value(const Json& value) {
  return read_record<SearchItem>(value, "SearchItem", kItemMembers);
}

Result<std::vector<SearchItem>> search_items_from_value(const Json& value) {
  // Checked first because the loop below would also run over the values of an object.
  if (!value.is_array()) return fail(invalid_type_text(value, "a sequence"));
  std::vector<SearchItem> items;
  items.reserve(value.size());
  // One bad element fails the whole list, and the items read before it are dropped.
  for (const Json& element : value) items.push_back(ZARP_TRY(search_item_from_value(element)));
  return items;
}

Result<SearchQuery> search_query_from_value(const Json& value) {
  return read_record<SearchQuery>(value, "SearchQuery", kQueryMembers);
}

}  // namespace zarp::search_index
