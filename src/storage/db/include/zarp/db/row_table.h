// A collection table of the workspace document (blocks, projects, tasks,
// threads, proposals) as one list of columns. A column names its SQL column,
// the record member it holds, how a record's value is stored and how the
// stored value is put back into the record. The insert statement, the
// loader's SELECT, the row's values and the extras column's known keys all
// come from that one list, so a column's position is where the list puts it
// and nowhere else.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/db/document_rows.h"
#include "zarp/db/sqlite/connection.h"

namespace zarp::db {

// What a column's writer sees of the record being saved.
struct RowSource {
  const Json& record;
  const std::string& id;                          // the row's id, taken from the record or given
  const ProposalCalendarState* stored = nullptr;  // proposals: the stored calendar columns
};

struct Column {
  std::string_view name;  // the SQL column
  std::string_view key;   // the record member it holds
  sqlite::Value (*store)(const RowSource& source, const Column& column);
  Status (*load)(const sqlite::Row& row, std::size_t index, const Column& column, Json& record);
  std::string_view fallback = {};  // the text stored when the record has none (text columns)
};

// Every collection table ends with the column "extras": the record's members
// that no other column holds, as a JSON object.
struct RowTable {
  std::string_view name;
  std::span<const Column> columns;  // without extras
};

// "INSERT INTO t (id, ..., extras) VALUES (?1, ...)", with the update clause
// when `update` is set (see upsert_statement).
std::string row_insert_statement(const RowTable& table, bool update);
// "SELECT id, ..., extras FROM t".
std::string row_select_statement(const RowTable& table);

// Inserts (or updates) the record's row.
Status save_row(sqlite::Connection& conn, const RowTable& table, const RowSource& source, bool update);
// One row of the table's SELECT as the record.
Result<Json> record_from_row(const RowTable& table, const sqlite::Row& row);

// The document's collection tables, each defined beside its record writer.
extern const RowTable kBlockTable;
extern const RowTable kProjectTable;
extern const RowTable kTaskTable;
extern const RowTable kThreadTable;
extern const RowTable kProposalTable;

// ---- column writers
sqlite::Value store_id(const RowSource& source, const Column& column);
// The member's non-empty text, else the column's fallback.
sqlite::Value store_text_or(const RowSource& source, const Column& column);
// The member's non-empty text, else NULL.
sqlite::Value store_text_or_null(const RowSource& source, const Column& column);
sqlite::Value store_integer(const RowSource& source, const Column& column);
sqlite::Value store_number(const RowSource& source, const Column& column);
// 1 for the JSON value true, else 0.
sqlite::Value store_flag(const RowSource& source, const Column& column);
// The member's value as JSON text; when absent, an empty list or object.
sqlite::Value store_json_or_list(const RowSource& source, const Column& column);
sqlite::Value store_json_or_object(const RowSource& source, const Column& column);

// ---- column readers
Status load_text(const sqlite::Row& row, std::size_t i, const Column& column, Json& record);
// NULL and the empty text leave the member out.
Status load_nonempty_text(const sqlite::Row& row, std::size_t i, const Column& column, Json& record);
// NULL leaves the member out.
Status load_text_unless_null(const sqlite::Row& row, std::size_t i, const Column& column, Json& record);
Status load_integer(const sqlite::Row& row, std::size_t i, const Column& column, Json& record);
Status load_number(const sqlite::Row& row, std::size_t i, const Column& column, Json& record);
// A non-zero integer sets the member to true; zero leaves it out.
Status load_flag(const sqlite::Row& row, std::size_t i, const Column& column, Json& record);
// The parsed text; an empty list or object when it is not JSON.
Status load_json_or_list(const sqlite::Row& row, std::size_t i, const Column& column, Json& record);
Status load_json_or_object(const sqlite::Row& row, std::size_t i, const Column& column, Json& record);

}  // namespace zarp::db
