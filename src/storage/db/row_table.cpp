/*
 * Saves and loads JSON records through a table description, in which each column names its SQL
 * column, its JSON key and the functions that store and load it. The order of the columns is the
 * shared contract: it sets the parameter numbers on saving and the result indexes on loading. The
 * extras column always comes last, after the described ones. The store and load functions at the
 * end are the building blocks for such descriptions.
 */
#include "zarp/db/row_table.h"

#include "zarp/base/json_read.h"
#include "zarp/db/column_readers.h"
#include "zarp/db/row_fields.h"

namespace zarp::db {

using sqlite::Value;

namespace {

constexpr std::string_view kExtrasColumn = "extras";

// The names are views into the table description, which must outlive the list.
std::vector<std::string_view> column_names(const RowTable& table) {
  std::vector<std::string_view> names;
  names.reserve(table.columns.size() + 1);
  for (const Column& c : table.columns) names.push_back(c.name);
  names.push_back(kExtrasColumn);
  return names;
}

std::string extras_of(const RowTable& table, const Json& record) {
  return extras_text_where(record, [&](std::string_view key) {
    for (const Column& c : table.columns)
      if (c.key == key) return true;
    return false;
  });
}

}  // namespace

std::string row_insert_statement(const RowTable& table, bool update) {
  return upsert_statement(table.name, column_names(table), update);
}

// Must list the columns in the same order as record_from_row reads them: with three columns,
// indexes 0 to 2 are theirs and index 3 is extras.
std::string row_select_statement(const RowTable& table) {
  std::string sql = "SELECT ";
  for (const Column& c : table.columns) {
    sql += c.name;
    sql += ", ";
  }
  sql += kExtrasColumn;
  sql += " FROM ";
  sql += table.name;
  return sql;
}

Status save_row(sqlite::Connection& conn, const RowTable& table, const RowSource& source, bool update) {
  std::vector<Value> values;
  values.reserve(table.columns.size() + 1);
  for (const Column& c : table.columns) values.push_back(c.store(source, c));
  values.push_back(Value{extras_of(table, source.record)});
  // The SQL text is the same for every record of a table and mode, so the connection can reuse one
  // prepared statement. The connection owns it; the pointer is only borrowed.
  auto* stmt = ZARP_TRY(conn.prepare_cached(row_insert_statement(table, update)));
  ZARP_TRY(stmt->execute(values));
  return ok();
}

Result<Json> record_from_row(const RowTable& table, const sqlite::Row& row) {
  Json record = Json::object();
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const Column& c = table.columns[i];
    ZARP_TRY_STATUS(c.load(row, i, c, record));
  }
  // Merged last, so that a member set by a column's loader is kept over one of the same name in
  // the extras.
  merge_extras(record, ZARP_TRY(read_text(row, table.columns.size())));
  return record;
}

// ---- column writers

Value store_id(const RowSource& source, const Column&) { return Value{source.id}; }

// The fallback replaces an empty string as well as a missing or non-text member, because
// text_field treats them alike.
Value store_text_or(const RowSource& source, const Column& column) {
  return Value{text_field(source.record, column.key).value_or(std::string(column.fallback))};
}

Value store_text_or_null(const RowSource& source, const Column& column) {
  return sqlite::text_or_null(text_field(source.record, column.key));
}

Value store_integer(const RowSource& source, const Column& column) {
  return Value{integer_field(source.record, column.key)};
}

Value store_number(const RowSource& source, const Column& column) {
  return Value{number_field(source.record, column.key)};
}

// Only a JSON true gives 1; the number 1 or the text "true" gives 0. The cast makes the variant
// hold an INTEGER.
Value store_flag(const RowSource& source, const Column& column) {
  const Json* v = find_member(source.record, column.key);
  return Value{static_cast<std::int64_t>(v != nullptr && v->is_boolean() && v->get<bool>() ? 1 : 0)};
}

// The list is only the default for a missing member. A present value of another kind is stored as
// it is, not replaced.
Value store_json_or_list(const RowSource& source, const Column& column) {
  const Json* v = find_member(source.record, column.key);
  return Value{v != nullptr ? json_text(*v) : std::string("[]")};
}

Value store_json_or_object(const RowSource& source, const Column& column) {
  const Json* v = find_member(source.record, column.key);
  return Value{v != nullptr ? json_text(*v) : std::string("{}")};
}

// ---- column readers

Status load_text(const sqlite::Row& row, std::size_t i, const Column& column, Json& record) {
  record[std::string(column.key)] = ZARP_TRY(read_text(row, i));
  return ok();
}

// NULL and empty text both leave the key out, which matches store_text_or_null, where an empty
// string becomes NULL.
Status load_nonempty_text(const sqlite::Row& row, std::size_t i, const Column& column, Json& record) {
  put_nonempty_text(record, column.key, ZARP_TRY(read_optional_text(row, i)));
  return ok();
}

// Unlike load_nonempty_text, this keeps an empty text as a member.
Status load_text_unless_null(const sqlite::Row& row, std::size_t i, const Column& column, Json& record) {
  if (auto text = ZARP_TRY(read_optional_text(row, i))) record[std::string(column.key)] = *text;
  return ok();
}

Status load_integer(const sqlite::Row& row, std::size_t i, const Column& column, Json& record) {
  record[std::string(column.key)] = ZARP_TRY(read_integer(row, i));
  return ok();
}

Status load_number(const sqlite::Row& row, std::size_t i, const Column& column, Json& record) {
  record[std::string(column.key)] = number_json(ZARP_TRY(read_number(row, i)));
  return ok();
}

// Zero leaves the key out instead of writing false, so a record saved with false comes back
// without the member.
Status load_flag(const sqlite::Row& row, std::size_t i, const Column& column, Json& record) {
  if (ZARP_TRY(read_integer(row, i)) != 0) record[std::string(column.key)] = true;
  return ok();
}

// Text that does not parse loads as an empty list and does not fail the row; a failure to read the
// column still does.
Status load_json_or_list(const sqlite::Row& row, std::size_t i, const Column& column, Json& record) {
  record[std::string(column.key)] = parse_json_or(ZARP_TRY(read_text(row, i)), Json::array());
  return ok();
}

Status load_json_or_object(const sqlite::Row& row, std::size_t i, const Column& column, Json& record) {
  record[std::string(column.key)] = parse_json_or(ZARP_TRY(read_text(row, i)), Json::object());
  return ok();
}

}  // namespace zarp::db
