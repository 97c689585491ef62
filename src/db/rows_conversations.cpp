// Rows of threads and proposals.
#include "zarp/base/json_read.h"
#include "zarp/db/column_readers.h"
#include "zarp/db/document_rows.h"
#include "zarp/db/row_fields.h"

namespace zarp::db {

using sqlite::Value;

namespace {

// Gives a column that is never NULL: the fallback is written when text_field finds no text under
// the key.
Value text_or(const Json& record, std::string_view key, const std::string& fallback) {
  return Value{text_field(record, key).value_or(fallback)};
}

// The record's value, or the fallback when the key is absent.
std::string json_or(const Json& record, std::string_view key, const Json& fallback) {
  // Only an absent key gets the fallback. A value that is present is serialised whatever its kind,
  // so an explicit null is not turned into the fallback.
  const Json* v = find_member(record, key);
  return json_text(v != nullptr ? *v : fallback);
}

// Values bind by position, so their order must follow the column list that built the SQL. The
// statement comes from the connection's cache and is not released here.
Status run(sqlite::Connection& conn, const std::string& sql, const std::vector<Value>& values) {
  auto* stmt = ZARP_TRY(conn.prepare_cached(sql));
  ZARP_TRY(stmt->execute(values));
  return ok();
}

// A calendar column: the record's value when it has the key (even one of
// another kind), else the stored one; kept only in its accepted kind.
Value calendar_column(const Json& record, std::string_view key, const std::map<std::string, Json>& stored,
                      const std::string& id, bool text_kind) {
  // Presence in the record decides, not validity. If the record says "calendarAccounts": 5 while a
  // stored object exists, v points at the 5, the kind test fails, and the column becomes NULL
  // without consulting the stored value.
  const Json* v = find_member(record, key);
  if (v == nullptr) {
    auto it = stored.find(id);
    if (it != stored.end()) v = &it->second;
  }
  // Neither side has a value, so the column is NULL and proposal_from_row will leave the key out.
  if (v == nullptr) return Value{};
  if (text_kind) return v->is_string() ? Value{v->get<std::string>()} : Value{};
  return v->is_object() ? Value{json_text(*v)} : Value{};
}

}  // namespace

// A thread that is not an object is skipped with success, so it does not fail the rest of a save.
// member_name is the thread's key in the surrounding object and serves as its id when the record
// has none.
Status save_threads(sqlite::Connection& conn, const std::string& member_name, const Json& thread, bool update) {
  if (!thread.is_object()) return ok();
  const std::string id = text_field(thread, "id").value_or(member_name);
  // Tabs count as open unless the record holds a real boolean false: an absent key or a number 0
  // both leave this at 1.
  std::int64_t tab_open = 1;
  if (const Json* t = find_member(thread, "tabOpen"); t != nullptr && t->is_boolean())
    tab_open = t->get<bool>() ? 1 : 0;
  // The order must match the values passed to run below. A new column also needs an entry in the
  // extras exclusion list, the loader's select and thread_from_row.
  static const std::vector<std::string_view> kColumns = {"id",       "title",  "scope",    "scope_key", "updated_at",
                                                         "messages", "memory", "tab_open", "draft",     "extras"};
  // scopeKey falls back to the id, so a thread without one gets a key of its own. The names given
  // to extras_text are those already stored in columns; a name missing from that list would be
  // written twice, once in its column and again in extras.
  return run(conn, upsert_statement("threads", kColumns, update),
             {Value{id}, text_or(thread, "title", "新对话"), text_or(thread, "scope", ""),
              text_or(thread, "scopeKey", id), Value{integer_field(thread, "updatedAt")},
              Value{json_or(thread, "messages", Json::array())}, Value{json_or(thread, "memory", Json::object())},
              Value{tab_open}, Value{json_or(thread, "draft", Json::object())},
              Value{extras_text(thread, {"id", "title", "scope", "scopeKey", "updatedAt", "messages", "memory",
                                         "tabOpen", "draft"})}});
}

// Works like save_threads, but the four calendar columns can fall back to what the database held
// before. A caller that omits them therefore does not erase them, provided stored was filled for
// this id.
Status save_proposals(sqlite::Connection& conn, const std::string& member_name, const Json& proposal,
                      const ProposalCalendarState& stored, bool update) {
  if (!proposal.is_object()) return ok();
  const std::string id = text_field(proposal, "id").value_or(member_name);
  static const std::vector<std::string_view> kColumns = {"id",
                                                         "block_ids",
                                                         "included",
                                                         "status",
                                                         "summary",
                                                         "updates",
                                                         "deletes",
                                                         "error",
                                                         "workspace",
                                                         "calendar_accounts",
                                                         "delete_baselines",
                                                         "remote_versions",
                                                         "calendar_time_zone",
                                                         "extras"};
  // The last calendar column is text and the three before it are objects, which is what the final
  // argument selects. The record's name for calendar_time_zone is timeZone.
  return run(conn, upsert_statement("proposals", kColumns, update),
             {Value{id}, Value{json_or(proposal, "blockIds", Json::array())},
              Value{json_or(proposal, "included", Json::object())}, text_or(proposal, "status", "pending"),
              text_or(proposal, "summary", ""), Value{json_or(proposal, "updates", Json::array())},
              Value{json_or(proposal, "deletes", Json::array())}, sqlite::text_or_null(text_field(proposal, "error")),
              Value{json_or(proposal, "workspace", Json::object())},
              calendar_column(proposal, "calendarAccounts", stored.accounts, id, false),
              calendar_column(proposal, "deleteBaselines", stored.delete_baselines, id, false),
              calendar_column(proposal, "remoteVersions", stored.remote_versions, id, false),
              calendar_column(proposal, "timeZone", stored.time_zone, id, true),
              Value{extras_text(proposal,
                                {"id", "blockIds", "included", "status", "summary", "updates", "deletes", "error",
                                 "workspace", "calendarAccounts", "deleteBaselines", "remoteVersions", "timeZone"})}});
}

// Indexes follow the loader's select for threads. A column that cannot be read fails the record,
// while JSON text that does not parse is replaced by a fallback or left out.
Result<Json> thread_from_row(const sqlite::Row& row) {
  Json t = Json::object();
  t["id"] = ZARP_TRY(read_text(row, 0));
  t["title"] = ZARP_TRY(read_text(row, 1));
  t["scope"] = ZARP_TRY(read_text(row, 2));
  t["scopeKey"] = ZARP_TRY(read_text(row, 3));
  t["updatedAt"] = ZARP_TRY(read_integer(row, 4));
  t["messages"] = parse_json_or(ZARP_TRY(read_text(row, 5)), Json::array());
  // save_threads writes {} for a thread without memory, so an empty object is read back as no key
  // and the round trip adds nothing.
  if (Json memory = parse_json_or(ZARP_TRY(read_text(row, 6)), Json()); memory.is_object() && !memory.empty())
    t["memory"] = std::move(memory);
  t["tabOpen"] = ZARP_TRY(read_integer(row, 7)) != 0;
  // A draft counts only with a parts array, so the stored {} of a thread without a draft is
  // dropped. The contains test must come first, because indexing a missing key on a mutable object
  // would insert it.
  if (Json draft = parse_json_or(ZARP_TRY(read_text(row, 8)), Json());
      draft.is_object() && draft.contains("parts") && draft["parts"].is_array())
    t["draft"] = std::move(draft);
  // The fields without a column of their own come back here, after the named ones are in place.
  merge_extras(t, ZARP_TRY(read_text(row, 9)));
  return t;
}

// Reverses save_proposals by position. Columns that were written with a fallback are read as
// required; error and the calendar columns may be NULL and then produce no key.
Result<Json> proposal_from_row(const sqlite::Row& row) {
  Json p = Json::object();
  p["id"] = ZARP_TRY(read_text(row, 0));
  p["blockIds"] = parse_json_or(ZARP_TRY(read_text(row, 1)), Json::array());
  p["included"] = parse_json_or(ZARP_TRY(read_text(row, 2)), Json::object());
  p["status"] = ZARP_TRY(read_text(row, 3));
  p["summary"] = ZARP_TRY(read_text(row, 4));
  p["updates"] = parse_json_or(ZARP_TRY(read_text(row, 5)), Json::array());
  p["deletes"] = parse_json_or(ZARP_TRY(read_text(row, 6)), Json::array());
  if (auto error = ZARP_TRY(read_optional_text(row, 7))) p["error"] = *error;
  p["workspace"] = parse_json_or(ZARP_TRY(read_text(row, 8)), Json::object());
  // A stored text that fails to parse gives a key holding null, which differs from a NULL column,
  // where the key is absent.
  if (auto v = ZARP_TRY(read_optional_text(row, 9))) p["calendarAccounts"] = parse_json_or(*v, Json());
  if (auto v = ZARP_TRY(read_optional_text(row, 10))) p["deleteBaselines"] = parse_json_or(*v, Json());
  if (auto v = ZARP_TRY(read_optional_text(row, 11))) p["remoteVersions"] = parse_json_or(*v, Json());
  if (auto v = ZARP_TRY(read_optional_text(row, 12))) p["timeZone"] = *v;
  merge_extras(p, ZARP_TRY(read_text(row, 13)));
  return p;
}

}  // namespace zarp::db
