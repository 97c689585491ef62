/*
 * Writes the rows the write policy reads straight into a test database with SQL, so that a test
 * can store states, damaged ones included, that it then expects the policy to accept or refuse.
 * The typed helpers build JSON and pass it to the few methods that run statements, and a failing
 * statement ends the test with an exception. Rows are replaced by id, so a second call with the
 * same id changes the stored state. The stored block and the block object a caller is shown are
 * built separately from the same fixed values, which must stay equal in both.
 */
#include "write_rows.h"

#include <stdexcept>

namespace zarp::calendar::testing {
namespace {

// Throws so that a failed insert stops the test at once, instead of letting it check the policy
// against rows that are not there.
void must(Result<std::uint64_t> done) {
  if (!done.ok()) throw std::runtime_error(done.error());
}

}  // namespace

void WriteRows::connections_text(const std::string& text) {
  // There is one row, with id 1. The first call fills the other columns with plain defaults; a
  // later call changes connections alone and leaves the rest as it is.
  must(db_.conn.execute(
      "INSERT INTO app_state (id, view, ai_open, board, selected_project_id, active_by_scope, history, connections, "
      "agent, cursor_model_id, agent_sessions) VALUES (1, 'week', 0, '{}', '', '{}', '[]', ?1, '{}', '', '[]') "
      "ON CONFLICT(id) DO UPDATE SET connections = excluded.connections",
      {text}));
}

// Passes each check as it stands, so a test changes one member to see that one rule.
Json WriteRows::provider_entry(const std::string& account, const std::string& calendar) {
  Json entry = Json::object();
  entry["enabled"] = true;
  entry["canWrite"] = true;
  entry["account"] = account;
  entry["selectedIds"] = Json::array({calendar});
  Json listed = Json::object();
  listed["id"] = calendar;
  listed["writable"] = true;
  entry["calendars"] = Json::array({listed});
  return entry;
}

void WriteRows::block(const std::string& id, const std::string& provider, const std::string& calendar,
                      const Json& extras, const std::string& title) {
  // The date, times, category, project and status must match expected_block, or every comparison
  // of shown blocks fails. ?1 also forms the task id: block "b1" gets "t-b1".
  must(db_.conn.execute(
      "INSERT OR REPLACE INTO blocks (id, title, date, start_min, end_min, all_day, category, project_id, task_id, "
      "status, calendar_provider, calendar_id, extras) VALUES (?1, ?2, '2026-03-02', 540, 600, 0, 'deep', 'p1', "
      "'t-' || ?1, 'planned', ?3, ?4, ?5)",
      {id, title, provider, calendar, dump_json(extras)}));
}

void WriteRows::block_extras_text(const std::string& id, const std::string& provider, const std::string& calendar,
                                  const std::string& extras_text) {
  // The row is stored with valid extras first, then the raw text goes in by UPDATE, which bypasses
  // dump_json and so allows text that is no object.
  block(id, provider, calendar, Json::object());
  must(db_.conn.execute("UPDATE blocks SET extras = ?1 WHERE id = ?2", {extras_text, id}));
}

void WriteRows::proposal(const std::string& id, const std::string& status, const std::optional<std::string>& accounts,
                         const std::optional<std::string>& versions) {
  // An absent value becomes SQL NULL, which differs from the text "null" that a test can also
  // pass.
  must(
      db_.conn.execute("INSERT OR REPLACE INTO proposals (id, block_ids, included, status, summary, calendar_accounts, "
                       "remote_versions) VALUES (?1, '[]', '[]', ?2, '', ?3, ?4)",
                       {id, status, db::sqlite::text_or_null(accounts), db::sqlite::text_or_null(versions)}));
}

void WriteRows::operation(const std::string& id, const Json& payload) {
  must(db_.conn.execute("INSERT OR REPLACE INTO ai_operation_history (id, payload) VALUES (?1, ?2)",
                        {id, dump_json(payload)}));
}

void WriteRows::applying(const std::string& id, const std::string& proposal,
                         const std::vector<std::string>& audit_ids) {
  Json payload = Json::object();
  payload["status"] = "applying";
  payload["proposalId"] = proposal;
  payload["remoteAuditIds"] = audit_ids;
  operation(id, payload);
}

void WriteRows::record_audit_trail() {
  // The triggers copy the status on insert and on update, so a record that is stored twice leaves
  // two entries, and seq keeps their order.
  Status made = db_.conn.execute_batch(
      "CREATE TABLE IF NOT EXISTS audit_trail (seq INTEGER PRIMARY KEY AUTOINCREMENT, status TEXT);"
      "CREATE TRIGGER IF NOT EXISTS audit_trail_insert AFTER INSERT ON ai_remote_changes BEGIN "
      "INSERT INTO audit_trail(status) VALUES (json_extract(NEW.payload, '$.status')); END;"
      "CREATE TRIGGER IF NOT EXISTS audit_trail_update AFTER UPDATE ON ai_remote_changes BEGIN "
      "INSERT INTO audit_trail(status) VALUES (json_extract(NEW.payload, '$.status')); END;");
  if (!made.ok()) throw std::runtime_error(made.error());
}

std::vector<std::string> WriteRows::audit_trail() {
  std::vector<std::string> out;
  auto rows = db_.conn.query_all("SELECT status FROM audit_trail ORDER BY seq");
  if (!rows.ok()) throw std::runtime_error(rows.error());
  // A status that cannot be read as text appears as "?", so the entry keeps its place in the
  // order.
  for (const db::Row& row : *rows) out.push_back(db::sqlite::row_get_text(row, 0).value_or("?"));
  return out;
}

Json WriteRows::expected_block(const std::string& id, const std::string& provider, const std::string& calendar,
                               const Json& extras, const std::string& title) {
  // The fixed members are set after the extras are copied and so win over extras of the same name.
  // allDay is left out although the row stores 0.
  Json b = extras;
  b["id"] = id;
  b["calendarProvider"] = provider;
  b["calendarId"] = calendar;
  b["title"] = title;
  b["date"] = "2026-03-02";
  b["startMin"] = 540;
  b["endMin"] = 600;
  b["category"] = "deep";
  b["projectId"] = "p1";
  b["status"] = "planned";
  b["taskId"] = "t-" + id;
  return b;
}

}  // namespace zarp::calendar::testing
