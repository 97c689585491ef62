#include "zarp/calendar/audit/remote_change.h"

#include <map>

#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"
#include "zarp/base/json_read.h"
#include "zarp/db/blocking_steps.h"
#include "zarp/db/statements.h"

namespace zarp::calendar {
namespace {

constexpr std::string_view kUpsert =
    "INSERT INTO ai_remote_changes(id, audit_id, payload) VALUES (?1, ?2, ?3) "
    "ON CONFLICT(id) DO UPDATE SET payload = excluded.payload";

Json change_value(const RemoteChange& change) {
  Json v = Json::object();
  v["id"] = change.id;
  v["auditId"] = change.auditId;
  v["provider"] = change.provider;
  v["calendarId"] = change.calendarId;
  if (change.account) v["account"] = *change.account;
  v["resource"] = change.resource;
  v["before"] = change.before;
  v["after"] = change.after ? *change.after : Json(nullptr);
  v["intended"] = change.intended;
  v["status"] = change.status;
  return v;
}

Result<RemoteChange> change_from_value(const Json& v) {
  ZARP_TRY_STATUS(expect_object(v, "struct RemoteChange"));
  RemoteChange c;
  c.id = ZARP_TRY(get_string(v, "id"));
  c.auditId = ZARP_TRY(get_string(v, "auditId"));
  c.provider = ZARP_TRY(get_string(v, "provider"));
  c.calendarId = ZARP_TRY(get_string(v, "calendarId"));
  c.account = ZARP_TRY(get_optional<std::string>(v, "account"));
  c.resource = ZARP_TRY(get_string(v, "resource"));
  c.before = ZARP_TRY(get_required<Json>(v, "before"));
  c.after = ZARP_TRY(get_optional<Json>(v, "after"));
  c.intended = ZARP_TRY(get_required<Json>(v, "intended"));
  c.status = ZARP_TRY(get_string(v, "status"));
  return c;
}

}  // namespace

void write_remote_change_json(std::string& out, const RemoteChange& change) { out += dump_json(change_value(change)); }

std::string remote_change_to_json(const RemoteChange& change) {
  std::string out;
  write_remote_change_json(out, change);
  return out;
}

std::string remote_changes_to_json(const std::vector<RemoteChange>& changes) {
  std::string out = "[";
  for (size_t i = 0; i < changes.size(); ++i) {
    if (i > 0) out += ',';
    write_remote_change_json(out, changes[i]);
  }
  return out + "]";
}

Result<RemoteChange> remote_change_from_json(std::string_view text) {
  Result<RemoteChange> change = read_json_text<RemoteChange>(text, change_from_value);
  if (!change.ok()) return fail(errors::kAuditRecordsDamaged);
  return change;
}

Result<std::string> new_remote_change_id() {
  std::string bytes = ZARP_TRY(random_bytes(16));
  return to_hex(bytes);
}

Status save_remote_change(const RemoteChange& change) {
  return db::db_block_on([&]() -> Status {
    db::Connection conn = ZARP_TRY(db::db_open());
    ZARP_TRY(db::db_execute_with_values(conn, kUpsert, {change.id, change.auditId, remote_change_to_json(change)}));
    return ok();
  });
}

Result<std::vector<RemoteChange>> load_remote_changes(const std::vector<std::string>& audit_ids) {
  if (audit_ids.empty()) return std::vector<RemoteChange>{};
  return db::db_block_on([&]() -> Result<std::vector<RemoteChange>> {
    db::Connection conn = ZARP_TRY(db::db_open());
    std::string sql = "SELECT payload FROM ai_remote_changes WHERE audit_id IN (";
    std::vector<db::Value> values;
    for (size_t i = 0; i < audit_ids.size(); ++i) {
      sql += i == 0 ? "?" : ",?";
      values.emplace_back(audit_ids[i]);
    }
    sql += ") ORDER BY rowid";
    db::sqlite::Statement rows = ZARP_TRY(db::db_query(conn, sql, values));
    std::vector<RemoteChange> changes;
    while (std::optional<db::Row> row = ZARP_TRY(db::db_rows_next(rows))) {
      std::string payload = ZARP_TRY(db::row_get_text(*row, 0));
      changes.push_back(ZARP_TRY(remote_change_from_json(payload)));
    }
    return changes;
  });
}

Result<UncertainRemoteChanges> load_uncertain_remote_changes() {
  return db::db_block_on([&]() -> Result<UncertainRemoteChanges> {
    db::Connection conn = ZARP_TRY(db::db_open());
    std::vector<db::Row> rows = ZARP_TRY(conn.query_all("SELECT id, payload FROM ai_remote_changes ORDER BY rowid"));
    UncertainRemoteChanges found;
    // The latest record of each write so far; a later record of the same
    // write empties the earlier one's slot.
    std::vector<std::optional<RemoteChange>> latest;
    std::map<std::string, size_t> slot_of_write;
    for (const db::Row& row : rows) {
      Result<std::string> payload = db::row_get_text(row, 1);
      Result<RemoteChange> change = payload.ok() ? remote_change_from_json(*payload) : payload.failure();
      if (!change.ok()) {
        found.damaged_rows.push_back(db::row_get_text(row, 0).value_or(std::string()));
        continue;
      }
      const std::string write =
          dump_json(Json::array({change->auditId, change->provider, change->calendarId, change->resource}));
      if (auto earlier = slot_of_write.find(write); earlier != slot_of_write.end()) latest[earlier->second].reset();
      slot_of_write[write] = latest.size();
      latest.push_back(std::move(*change));
    }
    for (std::optional<RemoteChange>& change : latest) {
      if (change && change->status == kChangeUncertain) found.uncertain.push_back(std::move(*change));
    }
    return found;
  });
}

Result<std::vector<RemoteChange>> load_audit_changes(const std::string& audit_id) {
  return load_remote_changes({audit_id});
}

}  // namespace zarp::calendar
