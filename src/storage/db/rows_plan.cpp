// Rows of blocks, projects and tasks.
#include "zarp/base/json_read.h"
#include "zarp/db/column_readers.h"
#include "zarp/db/document_rows.h"
#include "zarp/db/row_fields.h"
#include "zarp/db/row_table.h"

namespace zarp::db {

using sqlite::Value;

namespace {

// A number or a text, kept as its JSON text; anything else is NULL.
Value store_cloud_position(const RowSource& source, const Column& column) {
  // Storing JSON text keeps the kinds apart: the number 5 is stored as 5 and the text "5" with its
  // quotes, so load_cloud_position gives back the kind that came in.
  const Json* p = find_member(source.record, column.key);
  if (p != nullptr && (p->is_number() || p->is_string())) return Value{json_text(*p)};
  return Value{};
}

// Applies the same test as the store side after parsing. A NULL column, text that is not JSON, or
// an object or list leaves the key out of the record.
Status load_cloud_position(const sqlite::Row& row, std::size_t i, const Column& column, Json& record) {
  if (auto position = ZARP_TRY(read_optional_text(row, i))) {
    Json parsed = parse_json_or(*position, Json());
    if (parsed.is_number() || parsed.is_string()) record[std::string(column.key)] = parsed;
  }
  return ok();
}

// Only the columns with store_text_or carry a fallback text, such as "focus" for category.
// calendar_provider and calendar_id are also read by load_block_calendar_links, so renaming either
// column means changing that list too.
constexpr Column kBlockColumns[] = {
    {"id", "id", store_id, load_text},
    {"title", "title", store_text_or, load_text, "未命名"},
    {"date", "date", store_text_or, load_text, ""},
    {"start_min", "startMin", store_integer, load_integer},
    {"end_min", "endMin", store_integer, load_integer},
    {"all_day", "allDay", store_flag, load_flag},
    {"category", "category", store_text_or, load_text, "focus"},
    {"project_id", "projectId", store_text_or_null, load_nonempty_text},
    {"task_id", "taskId", store_text_or_null, load_nonempty_text},
    {"status", "status", store_text_or, load_text, "confirmed"},
    {"calendar_provider", "calendarProvider", store_text_or_null, load_nonempty_text},
    {"calendar_id", "calendarId", store_text_or_null, load_nonempty_text},
};

// The column group_name holds the record's "group"; GROUP is a keyword in SQL and could not be
// used unquoted as a column name.
constexpr Column kProjectColumns[] = {
    {"id", "id", store_id, load_text},
    {"name", "name", store_text_or, load_text, "未命名"},
    {"color", "color", store_text_or, load_text, "#888888"},
    {"due", "due", store_text_or_null, load_nonempty_text},
    {"weekly_goal_hours", "weeklyGoalHours", store_number, load_number},
    {"archived", "archived", store_flag, load_flag},
    {"group_name", "group", store_text_or_null, load_nonempty_text},
    {"folder", "folder", store_text_or_null, load_nonempty_text},
    {"parent_id", "parentId", store_text_or_null, load_nonempty_text},
    {"cloud_position", "cloudPosition", store_cloud_position, load_cloud_position},
};

// A task's projectId falls back to "", while a block's goes through store_text_or_null, so the two
// columns do not mark a missing project the same way.
constexpr Column kTaskColumns[] = {
    {"id", "id", store_id, load_text},
    {"project_id", "projectId", store_text_or, load_text, ""},
    {"parent_id", "parentId", store_text_or_null, load_nonempty_text},
    {"title", "title", store_text_or, load_text, "未命名"},
    {"hours", "hours", store_number, load_number},
    {"status", "status", store_text_or, load_text, "unscheduled"},
    {"done_on", "doneOn", store_text_or_null, load_nonempty_text},
    {"block_id", "blockId", store_text_or_null, load_nonempty_text},
};

// Both sides absent, or both present and equal.
bool same_side(const Json* mine, const Json* stored) {
  // When either pointer is null they are equal only if both are, which also keeps the line below
  // from dereferencing null.
  if (mine == nullptr || stored == nullptr) return mine == stored;
  return *mine == *stored;
}

}  // namespace

namespace {

// The stored remoteAccount to carry over, or nullptr.
const Json* stored_remote_account(const Json& block, const BlockCalendarLinks& links) {
  // A block that has the key keeps its own value, even a null one, so a caller can clear the
  // account by sending null.
  if (!block.is_object() || block.contains("remoteAccount")) return nullptr;
  auto id = text_field(block, "id");
  if (!id) return nullptr;
  auto it = links.find(*id);
  if (it == links.end()) return nullptr;
  const Json& entry = it->second;
  const Json* stored_extras = find_member(entry, "extras");
  // The loader passes on extras of any JSON kind. Anything but an object counts as having no
  // members, so extra() then returns nullptr for each key.
  if (stored_extras != nullptr && !stored_extras->is_object()) stored_extras = nullptr;
  const Json* stored_extras_or_empty = stored_extras;
  auto extra = [&](std::string_view key) {
    return stored_extras_or_empty != nullptr ? find_member(*stored_extras_or_empty, key) : nullptr;
  };
  // The account belongs to one particular link, so it is carried over only if provider, calendar,
  // event id and create id all agree with the stored row. A block moved from calendar "a" to "b"
  // fails the second test and does not inherit the account of the old calendar.
  if (!same_side(find_member(block, "calendarProvider"), find_member(entry, "calendarProvider"))) return nullptr;
  if (!same_side(find_member(block, "calendarId"), find_member(entry, "calendarId"))) return nullptr;
  if (!same_side(find_member(block, "remoteEventId"), extra("remoteEventId"))) return nullptr;
  if (!same_side(find_member(block, "remoteCreateId"), extra("remoteCreateId"))) return nullptr;
  // Still nullptr when the row holds no account. Otherwise it points into links, so it is valid
  // only while links lives unchanged.
  return extra("remoteAccount");
}

}  // namespace

// Returns a full copy of the block even when there is nothing to carry over, and leaves the input
// untouched.
Json carry_remote_account(const Json& block, const BlockCalendarLinks& links) {
  const Json* account = stored_remote_account(block, links);
  if (account == nullptr) return block;
  Json copy = block;
  copy["remoteAccount"] = *account;
  return copy;
}

const RowTable kBlockTable{"blocks", kBlockColumns};
const RowTable kProjectTable{"projects", kProjectColumns};
const RowTable kTaskTable{"tasks", kTaskColumns};

// The id must be in the block itself; unlike save_threads there is no member name to fall back on,
// so a block without a text id is skipped with success.
Status save_blocks(sqlite::Connection& conn, const Json& input, const BlockCalendarLinks& links, bool update) {
  auto id = text_field(input, "id");
  if (!id) return ok();
  // Only a block that carries the stored account over is copied.
  std::optional<Json> carried;
  if (stored_remote_account(input, links) != nullptr) carried = carry_remote_account(input, links);
  // Binds without copying, to carried when it was filled and to input otherwise. carried has to
  // stay in this outer scope because block refers to it until save_row returns.
  const Json& block = carried ? *carried : input;
  return save_row(conn, kBlockTable, {block, *id}, update);
}

// Skips a project without a text id and reports success, so a caller cannot tell from the status
// that nothing was written.
Status save_projects(sqlite::Connection& conn, const Json& project, bool update) {
  auto id = text_field(project, "id");
  if (!id) return ok();
  return save_row(conn, kProjectTable, {project, *id}, update);
}

// Follows the same rule as save_projects; a task's links to its project, parent and block are
// passed on without checking here that those rows exist.
Status save_tasks(sqlite::Connection& conn, const Json& task, bool update) {
  auto id = text_field(task, "id");
  if (!id) return ok();
  return save_row(conn, kTaskTable, {task, *id}, update);
}

}  // namespace zarp::db
