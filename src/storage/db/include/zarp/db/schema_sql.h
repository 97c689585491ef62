// The statements that define the main database's tables.
#pragma once

#include <array>
#include <string_view>

namespace zarp::db::schema_sql {

// Each statement here takes effect only when its table or index is missing, so a second run leaves
// an existing file as it is. An older table therefore keeps its old columns, and a column written
// into a CREATE below reaches such a file only through an ALTER like those in kAddedColumns. An
// index here may name only columns that older tables already have; the one over account,
// span_class and json_version stands in kAddedColumns, behind the ALTERs that add them.
// remote_events has to stay an ordinary rowid table, since the json_version trigger finds its row
// by rowid. CHECK (id = 1) on the primary key limits app_state and plugin_workspace to one row.
inline constexpr std::string_view kBatchA = R"SQL(
CREATE TABLE IF NOT EXISTS remote_events (
  id TEXT PRIMARY KEY,
  provider TEXT NOT NULL,
  calendar_id TEXT NOT NULL,
  calendar_title TEXT NOT NULL,
  title TEXT NOT NULL,
  start TEXT NOT NULL,
  end TEXT NOT NULL,
  start_ms INTEGER NOT NULL,
  end_ms INTEGER NOT NULL,
  all_day INTEGER NOT NULL,
  location TEXT,
  link TEXT,
  color TEXT,
  time_zone TEXT,
  account TEXT NOT NULL DEFAULT '',
  local_write_ms INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS remote_events_window ON remote_events(provider, calendar_id, start_ms, end_ms);
CREATE TABLE IF NOT EXISTS remote_calendar_revisions (
  provider TEXT NOT NULL,
  account TEXT NOT NULL,
  calendar_id TEXT NOT NULL,
  revision INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (provider, account, calendar_id)
);
CREATE TABLE IF NOT EXISTS blocks (
  id TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  date TEXT NOT NULL,
  start_min INTEGER NOT NULL,
  end_min INTEGER NOT NULL,
  all_day INTEGER NOT NULL DEFAULT 0,
  category TEXT NOT NULL,
  project_id TEXT,
  task_id TEXT,
  status TEXT NOT NULL,
  calendar_provider TEXT,
  calendar_id TEXT
);
CREATE TABLE IF NOT EXISTS projects (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  color TEXT NOT NULL,
  due TEXT,
  weekly_goal_hours REAL NOT NULL,
  archived INTEGER NOT NULL DEFAULT 0,
  group_name TEXT
);
CREATE TABLE IF NOT EXISTS tasks (
  id TEXT PRIMARY KEY,
  project_id TEXT NOT NULL,
  parent_id TEXT,
  title TEXT NOT NULL,
  hours REAL NOT NULL,
  status TEXT NOT NULL,
  done_on TEXT,
  block_id TEXT
);
CREATE TABLE IF NOT EXISTS threads (
  id TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  scope TEXT NOT NULL,
  scope_key TEXT NOT NULL,
  updated_at INTEGER NOT NULL,
  messages TEXT NOT NULL,
  memory TEXT NOT NULL DEFAULT '{}',
  tab_open INTEGER NOT NULL DEFAULT 1,
  draft TEXT NOT NULL DEFAULT '{}'
);
CREATE TABLE IF NOT EXISTS proposals (
  id TEXT PRIMARY KEY,
  block_ids TEXT NOT NULL,
  included TEXT NOT NULL,
  status TEXT NOT NULL,
  summary TEXT NOT NULL,
  updates TEXT NOT NULL DEFAULT '[]',
  deletes TEXT NOT NULL DEFAULT '[]',
  error TEXT,
  workspace TEXT NOT NULL DEFAULT '{}',
  calendar_accounts TEXT,
  delete_baselines TEXT,
  remote_versions TEXT,
  calendar_time_zone TEXT
);
CREATE TABLE IF NOT EXISTS ai_operation_history (id TEXT PRIMARY KEY, payload TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS plugin_workspace (id INTEGER PRIMARY KEY CHECK (id = 1), payload TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS external_agent_workspaces (owner TEXT PRIMARY KEY, payload TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS ai_activity_history (id TEXT PRIMARY KEY, payload TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS ai_remote_changes (id TEXT PRIMARY KEY, audit_id TEXT NOT NULL, payload TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS ai_remote_changes_audit ON ai_remote_changes(audit_id);
CREATE TABLE IF NOT EXISTS app_state (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  view TEXT NOT NULL,
  ai_open INTEGER NOT NULL,
  board TEXT NOT NULL,
  selected_project_id TEXT NOT NULL,
  active_by_scope TEXT NOT NULL,
  history TEXT NOT NULL,
  connections TEXT NOT NULL,
  agent TEXT NOT NULL,
  cursor_model_id TEXT NOT NULL,
  agent_sessions TEXT NOT NULL,
  default_duration_min INTEGER NOT NULL DEFAULT 15,
  calendar_time_zones TEXT NOT NULL DEFAULT '[]',
  calendar_density TEXT NOT NULL DEFAULT 'comfortable',
  display_name TEXT NOT NULL DEFAULT '本地',
  popover_glass INTEGER NOT NULL DEFAULT 0,
  tray_visible INTEGER NOT NULL DEFAULT 1,
  tray_show_remaining INTEGER NOT NULL DEFAULT 1,
  sidebar_glass INTEGER,
  agent_approval_mode TEXT,
  codex_model_id TEXT,
  agent_model_options TEXT,
  notes TEXT,
  daily_notes TEXT,
  daily_nodes TEXT
);
)SQL";

// The two seeds use OR IGNORE so that running the batch again keeps what is stored: if
// cloud_active already holds (1, 'account-a'), the insert of (1, 'local') collides on id and is
// dropped, while a replacing insert would switch the active owner back. On a new file 'local'
// becomes the active owner and gets a workspace row with generation 0 and NULL in its other
// columns. Each seed must follow the CREATE of its table. The owner texts are not tied by foreign
// keys, so SQLite accepts an active owner without a workspace row. UNIQUE on scope_key stops two
// owners from being bound to the same scope.
inline constexpr std::string_view kBatchB = R"SQL(
CREATE TABLE IF NOT EXISTS cloud_active (id INTEGER PRIMARY KEY CHECK(id=1), owner TEXT NOT NULL);
INSERT OR IGNORE INTO cloud_active(id,owner) VALUES(1,'local');
CREATE TABLE IF NOT EXISTS cloud_workspaces (
  owner TEXT PRIMARY KEY,
  generation INTEGER NOT NULL DEFAULT 0,
  state TEXT,
  error TEXT,
  archived_document TEXT
);
INSERT OR IGNORE INTO cloud_workspaces(owner) VALUES('local');
CREATE TABLE IF NOT EXISTS cloud_account_bindings (
  owner TEXT PRIMARY KEY,
  scope_key TEXT NOT NULL UNIQUE,
  user_id TEXT NOT NULL,
  workspace_id TEXT NOT NULL,
  subject TEXT NOT NULL,
  credential_id TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS cloud_accounts (
  owner TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  email TEXT NOT NULL,
  config TEXT NOT NULL
);
)SQL";

// The four tables share the owner text without foreign keys, so removing an owner's queue means
// deleting from each of them. One owner has at most one header and one meta row, while entities
// and conflicts are unique only within their owner; seq has no default, so the writer must supply
// an unused one. The cursor is TEXT because a numeric one may go up to 2^128, past SQLite's 64-bit
// integers; ordering it in SQL would put "10" before "9", hence compare_queue_cursors. format has
// no default here, but its ALTER in kQueueColumns needs one, as SQLite refuses to add a NOT NULL
// column without it: rows already in an older table read as 2.
inline constexpr std::string_view kBatchC = R"SQL(
CREATE TABLE IF NOT EXISTS cloud_queue_header (
  owner TEXT PRIMARY KEY,
  version INTEGER NOT NULL,
  device_id TEXT NOT NULL,
  cursor TEXT NOT NULL,
  workspace_epoch TEXT,
  push_limit INTEGER,
  in_flight TEXT,
  block_format INTEGER
);
CREATE TABLE IF NOT EXISTS cloud_queue_entities (
  owner TEXT NOT NULL,
  key TEXT NOT NULL,
  kind TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  desired TEXT,
  remote_revision TEXT,
  remote_deleted INTEGER,
  remote_data TEXT,
  dirty INTEGER NOT NULL DEFAULT 0,
  dirty_base TEXT,
  dirty_record TEXT,
  changed_at INTEGER,
  pending_since INTEGER,
  quarantine TEXT,
  restored INTEGER,
  dirty_legacy TEXT,
  PRIMARY KEY (owner, key)
);
CREATE TABLE IF NOT EXISTS cloud_queue_conflicts (
  owner TEXT NOT NULL,
  seq INTEGER NOT NULL,
  operation_id TEXT NOT NULL,
  request TEXT NOT NULL,
  reply TEXT NOT NULL,
  keys TEXT,
  PRIMARY KEY (owner, seq)
);
CREATE TABLE IF NOT EXISTS cloud_queue_meta (
  owner TEXT PRIMARY KEY,
  format INTEGER NOT NULL,
  generation INTEGER NOT NULL,
  error TEXT,
  problem TEXT,
  notice TEXT,
  legacy_generation INTEGER NOT NULL,
  legacy_hash TEXT,
  copy_stale INTEGER NOT NULL DEFAULT 0
);
)SQL";

// Queue columns that older queue tables lack.
inline constexpr std::array<std::string_view, 6> kQueueColumns = {
    "ALTER TABLE cloud_queue_meta ADD COLUMN format INTEGER NOT NULL DEFAULT 2",
    "ALTER TABLE cloud_queue_meta ADD COLUMN problem TEXT",
    "ALTER TABLE cloud_queue_meta ADD COLUMN notice TEXT",
    "ALTER TABLE cloud_queue_meta ADD COLUMN copy_stale INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE cloud_queue_header ADD COLUMN block_format INTEGER",
    "ALTER TABLE cloud_queue_entities ADD COLUMN dirty_legacy TEXT",
};

// Columns added after the first builds, tried on every open; a failure means
// the column is already there.
inline constexpr std::array<std::string_view, 61> kAddedColumns = {
    "ALTER TABLE blocks ADD COLUMN extras TEXT NOT NULL DEFAULT '{}'",
    "ALTER TABLE tasks ADD COLUMN extras TEXT NOT NULL DEFAULT '{}'",
    "ALTER TABLE projects ADD COLUMN extras TEXT NOT NULL DEFAULT '{}'",
    "ALTER TABLE threads ADD COLUMN extras TEXT NOT NULL DEFAULT '{}'",
    "ALTER TABLE proposals ADD COLUMN extras TEXT NOT NULL DEFAULT '{}'",
    "ALTER TABLE remote_events ADD COLUMN event_json TEXT",
    "ALTER TABLE remote_events ADD COLUMN account TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE blocks ADD COLUMN calendar_provider TEXT",
    "ALTER TABLE blocks ADD COLUMN calendar_id TEXT",
    "ALTER TABLE remote_events ADD COLUMN time_zone TEXT",
    "ALTER TABLE projects ADD COLUMN group_name TEXT",
    "ALTER TABLE projects ADD COLUMN folder TEXT",
    "ALTER TABLE projects ADD COLUMN parent_id TEXT",
    "ALTER TABLE projects ADD COLUMN cloud_position TEXT",
    "ALTER TABLE tasks ADD COLUMN parent_id TEXT",
    "ALTER TABLE threads ADD COLUMN memory TEXT NOT NULL DEFAULT '{}'",
    "ALTER TABLE threads ADD COLUMN tab_open INTEGER NOT NULL DEFAULT 1",
    "ALTER TABLE threads ADD COLUMN draft TEXT NOT NULL DEFAULT '{}'",
    "ALTER TABLE proposals ADD COLUMN updates TEXT NOT NULL DEFAULT '[]'",
    "ALTER TABLE proposals ADD COLUMN deletes TEXT NOT NULL DEFAULT '[]'",
    "ALTER TABLE proposals ADD COLUMN error TEXT",
    "ALTER TABLE proposals ADD COLUMN workspace TEXT NOT NULL DEFAULT '{}'",
    "ALTER TABLE proposals ADD COLUMN calendar_accounts TEXT",
    "ALTER TABLE proposals ADD COLUMN delete_baselines TEXT",
    "ALTER TABLE proposals ADD COLUMN remote_versions TEXT",
    "ALTER TABLE proposals ADD COLUMN calendar_time_zone TEXT",
    "ALTER TABLE app_state ADD COLUMN chat_mode TEXT",
    "ALTER TABLE app_state ADD COLUMN default_duration_min INTEGER NOT NULL DEFAULT 15",
    "ALTER TABLE app_state ADD COLUMN calendar_time_zones TEXT NOT NULL DEFAULT '[]'",
    "ALTER TABLE app_state ADD COLUMN calendar_density TEXT NOT NULL DEFAULT 'comfortable'",
    "ALTER TABLE app_state ADD COLUMN display_name TEXT NOT NULL DEFAULT '本地'",
    "ALTER TABLE app_state ADD COLUMN popover_glass INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE app_state ADD COLUMN tray_visible INTEGER NOT NULL DEFAULT 1",
    "ALTER TABLE app_state ADD COLUMN tray_show_remaining INTEGER NOT NULL DEFAULT 1",
    "ALTER TABLE app_state ADD COLUMN tray_range_hours INTEGER",
    "ALTER TABLE app_state ADD COLUMN sidebar_glass INTEGER",
    "ALTER TABLE app_state ADD COLUMN agent_approval_mode TEXT",
    "ALTER TABLE app_state ADD COLUMN codex_model_id TEXT",
    "ALTER TABLE app_state ADD COLUMN agent_model_options TEXT",
    "ALTER TABLE app_state ADD COLUMN notes TEXT",
    "ALTER TABLE app_state ADD COLUMN daily_notes TEXT",
    "ALTER TABLE app_state ADD COLUMN daily_nodes TEXT",
    "ALTER TABLE app_state ADD COLUMN reminders_sync TEXT",
    "ALTER TABLE app_state ADD COLUMN task_sync TEXT",
    "ALTER TABLE app_state ADD COLUMN page_meta TEXT",
    "ALTER TABLE app_state ADD COLUMN daily_documents TEXT",
    "ALTER TABLE app_state ADD COLUMN scheduling_style TEXT",
    "ALTER TABLE app_state ADD COLUMN block_handles INTEGER",
    "ALTER TABLE app_state ADD COLUMN app_theme TEXT",
    "ALTER TABLE app_state ADD COLUMN avatar_url TEXT",
    "ALTER TABLE app_state ADD COLUMN note_workspaces TEXT",
    // Front-end settings that had no column and were lost at every restart.
    "ALTER TABLE app_state ADD COLUMN ai_log_summary_prompt TEXT",
    "ALTER TABLE app_state ADD COLUMN reference_brackets INTEGER",
    "ALTER TABLE app_state ADD COLUMN reduce_motion INTEGER",
    "ALTER TABLE app_state ADD COLUMN tray_title_style TEXT",
    // The window read's index: its span class bounds a row's start from
    // below as well as above (event_spans.h holds the same bounds). Virtual,
    // so every writer and every existing row has it without a fill.
    "ALTER TABLE remote_events ADD COLUMN span_class INTEGER GENERATED ALWAYS AS (CASE "
    "WHEN end_ms - start_ms <= 90000000 THEN 0 WHEN end_ms - start_ms <= 691200000 THEN 1 "
    "WHEN end_ms - start_ms <= 5529600000 THEN 2 WHEN end_ms - start_ms <= 44236800000 THEN 3 ELSE 4 END) VIRTUAL",
    // Each row's JSON version: a random number its writer draws whenever it
    // writes the row's event_json (NULL: written by a build that did not
    // draw one, or no JSON). The window index holds it beside the span, so
    // the read finds an event it already decoded from the index alone, by
    // rowid and version, without reading the row or its text.
    "ALTER TABLE remote_events ADD COLUMN json_version INTEGER",
    "CREATE INDEX IF NOT EXISTS remote_events_span_version ON remote_events(provider, account, calendar_id, "
    "span_class, start_ms, end_ms, json_version)",
    // A writer that changes a row's JSON and leaves its version (a build
    // before the version, a hand-made UPDATE) gets a new version drawn here,
    // so a version never names two texts of one row.
    "CREATE TRIGGER IF NOT EXISTS remote_events_json_version AFTER UPDATE OF event_json ON remote_events "
    "WHEN NEW.json_version IS OLD.json_version AND NEW.event_json IS NOT OLD.event_json "
    "BEGIN UPDATE remote_events SET json_version = random() WHERE rowid = NEW.rowid; END",
    // Its forerunners: the span index without the version, and the one
    // bounded from above only; the new index serves their lookups by
    // provider, account and calendar too.
    "DROP INDEX IF EXISTS remote_events_span_window",
    "DROP INDEX IF EXISTS remote_events_account_window",
};

// The versioned steps; step n leads to version n. The first only stamps.
inline constexpr std::array<std::string_view, 1> kVersionSteps = {""};

}  // namespace zarp::db::schema_sql
