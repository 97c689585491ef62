// Rows of blocks, projects and tasks.
#include "zarp/base/json_read.h"
#include "zarp/db/column_readers.h"
#include "zarp/db/document_rows.h"
#include "zarp/db/row_fields.h"

namespace zarp::db {

using sqlite::Value;

namespace {

// For columns that must hold text: the fallback stands in when the record has none, so the reader
// can use read_text without a NULL case.
Value text_or(const Json& record, std::string_view key, const char* fallback) {
  return Value{text_field(record, key).value_or(fallback)};
}

// For optional columns, where an absent field is stored as NULL and later read back as an absent
// key.
Value text_or_null(const Json& record, std::string_view key) { return sqlite::text_or_null(text_field(record, key)); }

// Gives 1 only for a boolean true. Absent, null, the number 1 and the string "true" all give 0.
std::int64_t flag(const Json& record, std::string_view key) {
  const Json* v = find_member(record, key);
  return v != nullptr && v->is_boolean() && v->get<bool>() ? 1 : 0;
}

Status run(sqlite::Connection& conn, const std::string& sql, const std::vector<Value>& values) {
  auto* stmt = ZARP_TRY(conn.prepare_cached(sql));
  ZARP_TRY(stmt->execute(values));
  return ok();
}

// Both sides absent, or both present and equal.
bool same_side(const Json* mine, const Json* stored) {
  // With at least one side null, comparing the pointers is true only when both are null.
  if (mine == nullptr || stored == nullptr) return mine == stored;
  return *mine == *stored;
}

}  // namespace

namespace {

// The stored remoteAccount to carry over, or nullptr.
const Json* stored_remote_account(const Json& block, const BlockCalendarLinks& links) {
  // A block that names remoteAccount itself, even with null, has the last word, so a caller can
  // clear the account by sending the key.
  if (!block.is_object() || block.contains("remoteAccount")) return nullptr;
  auto id = text_field(block, "id");
  if (!id) return nullptr;
  auto it = links.find(*id);
  if (it == links.end()) return nullptr;
  const Json& entry = it->second;
  const Json* stored_extras = find_member(entry, "extras");
  // Extras of another kind are treated as missing, so the lookups below report their fields as
  // absent and do not search a non-object.
  if (stored_extras != nullptr && !stored_extras->is_object()) stored_extras = nullptr;
  const Json* stored_extras_or_empty = stored_extras;
  auto extra = [&](std::string_view key) {
    return stored_extras_or_empty != nullptr ? find_member(*stored_extras_or_empty, key) : nullptr;
  };
  // The account is carried only if the block still points at the same remote item on all four link
  // fields. With "c2" in the block's calendarId and "c1" in the stored entry, the block has moved
  // and the old account must not follow it.
  if (!same_side(find_member(block, "calendarProvider"), find_member(entry, "calendarProvider"))) return nullptr;
  if (!same_side(find_member(block, "calendarId"), find_member(entry, "calendarId"))) return nullptr;
  // The two remote ids have no column of their own, so the stored side is looked up in extras and
  // not in the entry itself.
  if (!same_side(find_member(block, "remoteEventId"), extra("remoteEventId"))) return nullptr;
  if (!same_side(find_member(block, "remoteCreateId"), extra("remoteCreateId"))) return nullptr;
  // Null again if no account was stored. Otherwise the pointer leads into links and is valid only
  // while that map is alive and unchanged.
  return extra("remoteAccount");
}

}  // namespace

// Returns a new value in either case, so the caller's block is not modified. save_blocks checks
// first to avoid paying for this copy when there is nothing to carry.
Json carry_remote_account(const Json& block, const BlockCalendarLinks& links) {
  const Json* account = stored_remote_account(block, links);
  if (account == nullptr) return block;
  Json copy = block;
  copy["remoteAccount"] = *account;
  return copy;
}

// A block without a text id cannot be addressed as a row and is skipped with success, so the other
// records of the save still go through.
Status save_blocks(sqlite::Connection& conn, const Json& input, const BlockCalendarLinks& links, bool update) {
  auto id = text_field(input, "id");
  if (!id) return ok();
  // Only a block that carries the stored account over is copied.
  std::optional<Json> carried;
  if (stored_remote_account(input, links) != nullptr) carried = carry_remote_account(input, links);
  // Refers to carried or to input without copying, so carried must stay in scope until the
  // statement has run.
  const Json& block = carried ? *carried : input;
  static const std::vector<std::string_view> kColumns = {
      "id",         "title",   "date",   "start_min",         "end_min",     "all_day", "category",
      "project_id", "task_id", "status", "calendar_provider", "calendar_id", "extras"};
  // Values follow kColumns by position. remoteAccount is not in the exclusion list, so a carried
  // account lands in extras, the same place stored_remote_account looks on the next save.
  return run(conn, upsert_statement("blocks", kColumns, update),
             {Value{*id}, text_or(block, "title", "未命名"), text_or(block, "date", ""),
              Value{integer_field(block, "startMin")}, Value{integer_field(block, "endMin")},
              Value{flag(block, "allDay")}, text_or(block, "category", "focus"), text_or_null(block, "projectId"),
              text_or_null(block, "taskId"), text_or(block, "status", "confirmed"),
              text_or_null(block, "calendarProvider"), text_or_null(block, "calendarId"),
              Value{extras_text(block, {"id", "title", "date", "startMin", "endMin", "allDay", "category", "projectId",
                                        "taskId", "status", "calendarProvider", "calendarId"})}});
}

Status save_projects(sqlite::Connection& conn, const Json& project, bool update) {
  auto id = text_field(project, "id");
  if (!id) return ok();
  // Starts as NULL and is replaced only by a number or a string. It is kept as JSON text so that
  // the kind survives: the number 2 is stored as 2 and the string as "2" with its quotes.
  Value position;
  if (const Json* p = find_member(project, "cloudPosition"); p != nullptr && (p->is_number() || p->is_string()))
    position = Value{json_text(*p)};
  // group_name holds the record's group field; the other names differ only in letter style. The
  // order must agree with the values below.
  static const std::vector<std::string_view> kColumns = {
      "id",     "name",      "color",          "due",   "weekly_goal_hours", "archived", "group_name",
      "folder", "parent_id", "cloud_position", "extras"};
  return run(
      conn, upsert_statement("projects", kColumns, update),
      {Value{*id}, text_or(project, "name", "未命名"), text_or(project, "color", "#888888"),
       text_or_null(project, "due"), Value{number_field(project, "weeklyGoalHours")}, Value{flag(project, "archived")},
       text_or_null(project, "group"), text_or_null(project, "folder"), text_or_null(project, "parentId"), position,
       Value{extras_text(project, {"id", "name", "color", "due", "weeklyGoalHours", "archived", "group", "folder",
                                   "parentId", "cloudPosition"})}});
}

// Follows the same skip rule for a missing id. projectId falls back to empty text and not NULL,
// which lets task_from_row read it as required, while parentId, doneOn and blockId may be NULL.
Status save_tasks(sqlite::Connection& conn, const Json& task, bool update) {
  auto id = text_field(task, "id");
  if (!id) return ok();
  static const std::vector<std::string_view> kColumns = {"id",     "project_id", "parent_id", "title", "hours",
                                                         "status", "done_on",    "block_id",  "extras"};
  // When a field gains a column, add its name to the exclusion list as well, or extras will keep a
  // second copy that is merged back on load.
  return run(
      conn, upsert_statement("tasks", kColumns, update),
      {Value{*id}, text_or(task, "projectId", ""), text_or_null(task, "parentId"), text_or(task, "title", "未命名"),
       Value{number_field(task, "hours")}, text_or(task, "status", "unscheduled"), text_or_null(task, "doneOn"),
       text_or_null(task, "blockId"),
       Value{extras_text(task, {"id", "projectId", "parentId", "title", "hours", "status", "doneOn", "blockId"})}});
}

// Columns of the loader's selects, in order.

Result<Json> block_from_row(const sqlite::Row& row) {
  Json b = Json::object();
  b["id"] = ZARP_TRY(read_text(row, 0));
  b["title"] = ZARP_TRY(read_text(row, 1));
  b["date"] = ZARP_TRY(read_text(row, 2));
  b["startMin"] = ZARP_TRY(read_integer(row, 3));
  b["endMin"] = ZARP_TRY(read_integer(row, 4));
  // The key appears only when true, so false and absent both read back as absent; archived in
  // project_from_row works the same way.
  if (ZARP_TRY(read_integer(row, 5)) != 0) b["allDay"] = true;
  b["category"] = ZARP_TRY(read_text(row, 6));
  // Passes the optional through, so a NULL column leaves no projectId key in the block.
  put_nonempty_text(b, "projectId", ZARP_TRY(read_optional_text(row, 7)));
  put_nonempty_text(b, "taskId", ZARP_TRY(read_optional_text(row, 8)));
  b["status"] = ZARP_TRY(read_text(row, 9));
  put_nonempty_text(b, "calendarProvider", ZARP_TRY(read_optional_text(row, 10)));
  put_nonempty_text(b, "calendarId", ZARP_TRY(read_optional_text(row, 11)));
  // Restores what had no column, including the remote ids and remoteAccount that the carry-over
  // logic depends on.
  merge_extras(b, ZARP_TRY(read_text(row, 12)));
  return b;
}

Result<Json> project_from_row(const sqlite::Row& row) {
  Json p = Json::object();
  p["id"] = ZARP_TRY(read_text(row, 0));
  p["name"] = ZARP_TRY(read_text(row, 1));
  p["color"] = ZARP_TRY(read_text(row, 2));
  put_nonempty_text(p, "due", ZARP_TRY(read_optional_text(row, 3)));
  p["weeklyGoalHours"] = number_json(ZARP_TRY(read_number(row, 4)));
  if (ZARP_TRY(read_integer(row, 5)) != 0) p["archived"] = true;
  put_nonempty_text(p, "group", ZARP_TRY(read_optional_text(row, 6)));
  put_nonempty_text(p, "folder", ZARP_TRY(read_optional_text(row, 7)));
  put_nonempty_text(p, "parentId", ZARP_TRY(read_optional_text(row, 8)));
  // Undoes the JSON text form written by save_projects. Text that does not parse becomes null and
  // is dropped by the kind test, as is any object, array or boolean.
  if (auto position = ZARP_TRY(read_optional_text(row, 9))) {
    Json parsed = parse_json_or(*position, Json());
    if (parsed.is_number() || parsed.is_string()) p["cloudPosition"] = parsed;
  }
  merge_extras(p, ZARP_TRY(read_text(row, 10)));
  return p;
}

// Indexes follow the loader's select for tasks, from id at 0 to extras at 8, so the two must
// change together.
Result<Json> task_from_row(const sqlite::Row& row) {
  Json t = Json::object();
  t["id"] = ZARP_TRY(read_text(row, 0));
  t["projectId"] = ZARP_TRY(read_text(row, 1));
  put_nonempty_text(t, "parentId", ZARP_TRY(read_optional_text(row, 2)));
  t["title"] = ZARP_TRY(read_text(row, 3));
  t["hours"] = number_json(ZARP_TRY(read_number(row, 4)));
  t["status"] = ZARP_TRY(read_text(row, 5));
  put_nonempty_text(t, "doneOn", ZARP_TRY(read_optional_text(row, 6)));
  put_nonempty_text(t, "blockId", ZARP_TRY(read_optional_text(row, 7)));
  merge_extras(t, ZARP_TRY(read_text(row, 8)));
  return t;
}

}  // namespace zarp::db
