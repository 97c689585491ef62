/*
 * Reads fields leniently from JSON records and builds the texts that go into table rows. The
 * readers answer a missing or wrongly typed member with a default instead of a failure. JSON text
 * is written and read back with its object keys sorted, so equal content gives equal text whatever
 * order the keys came in.
 */
#include "zarp/db/row_fields.h"
#include "zarp/base/json_read.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace zarp::db {

// An empty string counts as missing, so callers' fallbacks apply to it as well.
std::optional<std::string> text_field(const Json& record, std::string_view key) {
  const Json* v = find_member(record, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  const auto& s = v->get_ref<const std::string&>();
  if (s.empty()) return std::nullopt;
  return s;
}

std::int64_t integer_field(const Json& record, std::string_view key) {
  const Json* v = find_member(record, key);
  if (v == nullptr) return 0;
  // Unsigned is tested first because is_number_integer() is true for unsigned numbers too, and a
  // value above the signed maximum must give 0 rather than wrap to a negative. A number with a
  // fraction part, even 3.0, also gives 0.
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? 0 : static_cast<std::int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  return 0;
}

double number_field(const Json& record, std::string_view key) {
  const Json* v = find_member(record, key);
  if (v == nullptr || !v->is_number()) return 0.0;
  return v->get<double>();
}

Json array_field(const Json& record, std::string_view key) {
  const Json* v = find_member(record, key);
  return v != nullptr && v->is_array() ? *v : Json::array();
}

void sort_keys(Json& value) {
  if (value.is_array()) {
    for (auto& item : value) sort_keys(item);
    return;
  }
  if (!value.is_object()) return;
  auto& container = static_cast<Json::object_t::Container&>(value.get_ref<Json::object_t&>());
  bool in_order = true;
  // Children are sorted before the early return below, so an object whose own keys are in order
  // still gets its nested objects sorted.
  for (std::size_t i = 0; i < container.size(); ++i) {
    sort_keys(container[i].second);
    if (i > 0 && !(container[i - 1].first < container[i].first)) in_order = false;
  }
  if (in_order) return;
  // Keys are const in the map's pairs: rebuild it in order, appending
  // without the map's lookups (the keys are unique).
  std::vector<std::pair<std::string, Json>> items;
  items.reserve(container.size());
  for (auto& [k, v] : container) items.emplace_back(k, std::move(v));
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json out = Json::object();
  auto& sorted_items = static_cast<Json::object_t::Container&>(out.get_ref<Json::object_t&>());
  sorted_items.reserve(items.size());
  for (auto& [k, v] : items) sorted_items.emplace_back(std::move(k), std::move(v));
  value = std::move(out);
}

Json sorted(Json value) {
  sort_keys(value);
  return value;
}

// Never throws: if sorting or dumping fails, the text is "null", which still parses as JSON.
std::string json_text(const Json& value) {
  try {
    return dump_json(sorted(value));
  } catch (...) {
    return "null";
  }
}

std::string extras_text(const Json& record, std::initializer_list<std::string_view> known_keys) {
  return extras_text_where(record, [&](std::string_view key) {
    return std::find(known_keys.begin(), known_keys.end(), key) != known_keys.end();
  });
}

// Columns id, a, b give marks ?1, ?2, ?3 and, with update, "a = excluded.a, b = excluded.b". The
// first column is left out of the update list, so it must be id, and an update needs at least one
// more column.
std::string upsert_statement(std::string_view table, const std::vector<std::string_view>& columns, bool update) {
  std::string cols, marks, sets;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) {
      cols += ", ";
      marks += ", ";
    }
    cols += columns[i];
    marks += "?" + std::to_string(i + 1);
    if (i > 0) {
      if (i > 1) sets += ", ";
      sets += std::string(columns[i]) + " = excluded." + std::string(columns[i]);
    }
  }
  std::string sql = "INSERT INTO " + std::string(table) + " (" + cols + ") VALUES (" + marks + ")";
  if (update) sql += " ON CONFLICT(id) DO UPDATE SET " + sets;
  return sql;
}

// The fallback stands in only for text that does not parse; valid JSON of another kind is returned
// as it is.
Json parse_json_or(std::string_view text, Json fallback) {
  auto parsed = parse_json(text, DuplicateKeys::keep_last);
  if (!parsed.ok()) return fallback;
  sort_keys(*parsed);
  return std::move(parsed).value();
}

void put_nonempty_text(Json& record, std::string_view key, const std::optional<std::string>& text) {
  if (text && !text->empty()) record[std::string(key)] = *text;
}

void merge_extras(Json& record, std::string_view extras) {
  auto parsed = parse_json(extras, DuplicateKeys::keep_last);
  if (!parsed.ok() || !parsed->is_object()) return;
  sort_keys(*parsed);
  // Keys already in the record win, so extras can add members but not replace them.
  for (auto& [k, v] : parsed->items()) {
    if (!record.contains(k)) record[k] = std::move(v);
  }
}

}  // namespace zarp::db
