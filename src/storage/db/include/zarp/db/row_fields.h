// Small operations shared by the workspace document's row writers and
// readers: typed fields of a JSON record, the JSON text a column stores, the
// extras text and the insert-or-update statement of a collection table.
//
// Stored JSON lists object keys in ascending byte order at every depth, and
// so does every record the loader builds.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"

namespace zarp::db {

// The member's text when the record is an object and the value is a
// non-empty text.
std::optional<std::string> text_field(const Json& record, std::string_view key);
// A JSON integer within the signed 64-bit range; otherwise 0.
std::int64_t integer_field(const Json& record, std::string_view key);
// Any JSON number as a double; otherwise 0.
double number_field(const Json& record, std::string_view key);
// The member when it is a list; otherwise an empty list.
Json array_field(const Json& record, std::string_view key);

// Sorts object keys in ascending byte order at every depth.
void sort_keys(Json& value);
Json sorted(Json value);

// Compact JSON text with sorted keys; "null" should writing fail.
std::string json_text(const Json& value);
// The record without the members `is_known` accepts, as compact JSON text;
// "{}" when nothing remains or the record is not an object.
template <typename IsKnown>
std::string extras_text_where(const Json& record, IsKnown&& is_known) {
  if (!record.is_object()) return "{}";
  Json rest = Json::object();
  for (const auto& [k, v] : record.items())
    if (!is_known(std::string_view(k))) rest[k] = v;
  return rest.empty() ? "{}" : json_text(rest);
}
// The same without the listed keys.
std::string extras_text(const Json& record, std::initializer_list<std::string_view> known_keys);
// "INSERT INTO t (id, a) VALUES (?1, ?2)" plus, with the update clause,
// " ON CONFLICT(id) DO UPDATE SET a = excluded.a".
std::string upsert_statement(std::string_view table, const std::vector<std::string_view>& columns, bool update);

// The parsed text (a repeated key keeps its last value, keys sorted), or the
// fallback when the text is not JSON.
Json parse_json_or(std::string_view text, Json fallback);
// Puts the text under the key when it is present and not empty.
void put_nonempty_text(Json& record, std::string_view key, const std::optional<std::string>& text);
// Adds the members of the extras object that the record does not have yet;
// extras that are not a JSON object are ignored.
void merge_extras(Json& record, std::string_view extras);

}  // namespace zarp::db
