// Rows of threads and proposals.
#include "zarp/base/json_read.h"
#include "zarp/db/column_readers.h"
#include "zarp/db/document_rows.h"
#include "zarp/db/row_fields.h"
#include "zarp/db/row_table.h"

namespace zarp::db {

using sqlite::Value;

namespace {

// ---- threads

Value store_scope_key(const RowSource& source, const Column& column) {
  // The row id stands in when the record gives no text under scopeKey, so a thread "t1" without
  // one is stored with scope_key "t1".
  return Value{text_field(source.record, column.key).value_or(source.id)};
}

// Open unless the record says false.
Value store_tab_open(const RowSource& source, const Column& column) {
  // Starts at 1 and moves only on a real boolean: a missing key, 0 or the text "false" all count
  // as open.
  std::int64_t tab_open = 1;
  if (const Json* t = find_member(source.record, column.key); t != nullptr && t->is_boolean())
    tab_open = t->get<bool>() ? 1 : 0;
  return Value{tab_open};
}

// Turns the integer into a JSON boolean, any non-zero value giving true. The kind matters for the
// next save: store_tab_open ignores numbers, so a closed tab loaded as 0 instead of false would be
// stored as open again.
Status load_tab_open(const sqlite::Row& row, std::size_t i, const Column& column, Json& record) {
  record[std::string(column.key)] = ZARP_TRY(read_integer(row, i)) != 0;
  return ok();
}

// Kept only as a non-empty object.
Status load_memory(const sqlite::Row& row, std::size_t i, const Column& column, Json& record) {
  // Text that is not JSON parses to null, which fails is_object, so the record gets no memory key
  // at all; "{}" is left out the same way.
  if (Json memory = parse_json_or(ZARP_TRY(read_text(row, i)), Json()); memory.is_object() && !memory.empty())
    record[std::string(column.key)] = std::move(memory);
  return ok();
}

// Kept only as an object with a list of parts.
Status load_draft(const sqlite::Row& row, std::size_t i, const Column& column, Json& record) {
  // The tests run in this order because draft["parts"] on a mutable value throws for a non-object
  // and inserts a null member when the key is missing. {"parts":[]} is kept, {"parts":null} is
  // not.
  if (Json draft = parse_json_or(ZARP_TRY(read_text(row, i)), Json());
      draft.is_object() && draft.contains("parts") && draft["parts"].is_array())
    record[std::string(column.key)] = std::move(draft);
  return ok();
}

// An entry pairs the SQL column with the record key, then the function that stores it and the one
// that loads it. The fifth value, given beside store_text_or, is the fallback text. The two names
// can differ, as in scope_key and scopeKey, and the functions here look records up by the key.
constexpr Column kThreadColumns[] = {
    {"id", "id", store_id, load_text},
    {"title", "title", store_text_or, load_text, "新对话"},
    {"scope", "scope", store_text_or, load_text, ""},
    {"scope_key", "scopeKey", store_scope_key, load_text},
    {"updated_at", "updatedAt", store_integer, load_integer},
    {"messages", "messages", store_json_or_list, load_json_or_list},
    {"memory", "memory", store_json_or_object, load_memory},
    {"tab_open", "tabOpen", store_tab_open, load_tab_open},
    {"draft", "draft", store_json_or_object, load_draft},
};

// ---- proposals

// A calendar column: the record's value when it has the key (even one of
// another kind), else the stored one; kept only in its accepted kind.
template <std::map<std::string, Json> ProposalCalendarState::*Stored, bool TextKind>
Value store_calendar(const RowSource& source, const Column& column) {
  // Stored picks the map to fall back on and TextKind the accepted kind. Presence decides, not
  // kind: a record with calendarAccounts set to [] gets NULL, even when the database held an
  // object, while a record without the key keeps the stored object.
  const Json* v = find_member(source.record, column.key);
  if (v == nullptr) {
    // Dereferences source.stored, so a table with these columns must be saved from a source that
    // has it set, as save_proposals does. save_threads leaves it out, and its columns never reach
    // this line.
    const std::map<std::string, Json>& stored = source.stored->*Stored;
    auto it = stored.find(source.id);
    if (it != stored.end()) v = &it->second;
  }
  if (v == nullptr) return Value{};
  // Text is stored as it is, without JSON quotes, while objects are stored as JSON text. The load
  // functions in kProposalColumns have to match this split.
  if constexpr (TextKind) return v->is_string() ? Value{v->get<std::string>()} : Value{};
  return v->is_object() ? Value{json_text(*v)} : Value{};
}

// The stored text parsed; any JSON is kept, text that is not JSON gives null.
Status load_calendar_json(const sqlite::Row& row, std::size_t i, const Column& column, Json& record) {
  // A NULL column adds no key, which leaves store_calendar free to fall back on the stored value
  // at the next save.
  if (auto v = ZARP_TRY(read_optional_text(row, i))) record[std::string(column.key)] = parse_json_or(*v, Json());
  return ok();
}

using S = ProposalCalendarState;
// The three JSON calendar columns and the time zone name the map in ProposalCalendarState that
// backs them. A new calendar column needs its own map there, filled by
// load_proposal_calendar_state, or a record without the key would overwrite the column with NULL.
constexpr Column kProposalColumns[] = {
    {"id", "id", store_id, load_text},
    {"block_ids", "blockIds", store_json_or_list, load_json_or_list},
    {"included", "included", store_json_or_object, load_json_or_object},
    {"status", "status", store_text_or, load_text, "pending"},
    {"summary", "summary", store_text_or, load_text, ""},
    {"updates", "updates", store_json_or_list, load_json_or_list},
    {"deletes", "deletes", store_json_or_list, load_json_or_list},
    {"error", "error", store_text_or_null, load_text_unless_null},
    {"workspace", "workspace", store_json_or_object, load_json_or_object},
    {"calendar_accounts", "calendarAccounts", store_calendar<&S::accounts, false>, load_calendar_json},
    {"delete_baselines", "deleteBaselines", store_calendar<&S::delete_baselines, false>, load_calendar_json},
    {"remote_versions", "remoteVersions", store_calendar<&S::remote_versions, false>, load_calendar_json},
    {"calendar_time_zone", "timeZone", store_calendar<&S::time_zone, true>, load_text_unless_null},
};

}  // namespace

const RowTable kThreadTable{"threads", kThreadColumns};
const RowTable kProposalTable{"proposals", kProposalColumns};

// A thread that is not an object is skipped with success, so one bad element does not fail the
// whole save. The thread's own text id wins; member_name is used only without one.
Status save_threads(sqlite::Connection& conn, const std::string& member_name, const Json& thread, bool update) {
  if (!thread.is_object()) return ok();
  const std::string id = text_field(thread, "id").value_or(member_name);
  return save_row(conn, kThreadTable, {thread, id}, update);
}

// The id chosen here also selects the entry in stored, so a proposal without a text id finds its
// calendar values under member_name. Passing &stored is what lets store_calendar keep columns the
// record does not mention.
Status save_proposals(sqlite::Connection& conn, const std::string& member_name, const Json& proposal,
                      const ProposalCalendarState& stored, bool update) {
  if (!proposal.is_object()) return ok();
  const std::string id = text_field(proposal, "id").value_or(member_name);
  return save_row(conn, kProposalTable, {proposal, id, &stored}, update);
}

}  // namespace zarp::db
