/*
 * Runs schema_migrate and legacy_events_import on real SQLite files in temporary folders, then
 * checks the outcome with plain SQL. Tests of the migration itself start from an unmigrated file
 * opened by raw_open; tests of the legacy passes start from an already migrated file and insert
 * the rows the next pass has to judge. quiet_hooks supplies a fixed clock and recorders, so a test
 * can see which owners reached the copy hook and which lines were reported. text_of flattens the
 * first cell of a query, or its failure, into a string, so that an expectation can be one
 * comparison.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_folder.h"
#include "zarp/base/crypto.h"
#include "zarp/db/event_spans.h"
#include "zarp/db/schema.h"

namespace zarp::db {
namespace {

using sqlite::Connection;
using sqlite::Value;
using testing::TestFolder;

// Throws on failure because the fatal gtest assertions only work in functions that return void. No
// migration runs here, so the caller sees the file as it is on disk.
Connection raw_open(const std::filesystem::path& file) {
  auto c = Connection::open(file);
  if (!c.ok()) throw std::runtime_error(c.error());
  return std::move(c).value();
}

// The names come in table order, which the tests on added columns depend on. A table that does not
// exist gives no rows and no error, so an empty result means "no such table". The name is spliced
// into the SQL text, so pass only plain literals.
std::vector<std::string> column_names(Connection& conn, const std::string& table) {
  std::vector<std::string> names;
  auto rows = conn.query_all("SELECT name FROM pragma_table_info('" + table + "')");
  for (const auto& row : rows.value()) names.push_back(*sqlite::row_get_text(row, 0));
  return names;
}

// Failures and empty results become marker strings rather than exceptions, so a mismatch shows its
// cause in the test output. Only the first column of the first row is read. It must be NULL, an
// integer or text: a real or a blob makes the final std::get throw.
std::string text_of(Connection& conn, const std::string& sql, std::vector<Value> values = {}) {
  auto rows = conn.query_all(sql, values);
  if (!rows.ok()) return "ERROR " + rows.error();
  if (rows->empty()) return "NO ROW";
  const auto& v = rows->at(0).columns.at(0);
  if (sqlite::is_null(v)) return "NULL";
  if (auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  return std::get<std::string>(v);
}

// Everything in the file that a migration could change.
std::string snapshot(Connection& conn) {
  std::string out;
  // Sorting by name keeps the text independent of the order in which the schema entries are
  // stored.
  auto schema = conn.query_all("SELECT type, name, sql FROM sqlite_master ORDER BY name");
  for (const auto& row : schema.value())
    for (const auto& v : row.columns) out += sqlite::value_form(v) + "|";
  // These rows are read without an ORDER BY, which is enough for comparing one file with itself
  // when nothing has been written in between.
  for (const char* t : {"cloud_active", "cloud_workspaces", "cloud_queue_meta", "blocks", "app_state"}) {
    auto rows = conn.query_all(std::string("SELECT * FROM ") + t);
    for (const auto& row : rows.value())
      for (const auto& v : row.columns) out += sqlite::value_form(v) + ",";
  }
  // The version lives in the file header and not in a table, so it has to be added separately.
  return out + text_of(conn, "PRAGMA user_version");
}

// Either pointer may be null, and then the hook drops what it would record. The hooks keep the raw
// pointers, so both vectors must outlive the returned object.
MigrateHooks quiet_hooks(std::vector<std::string>* lines = nullptr, std::vector<std::string>* migrated = nullptr) {
  MigrateHooks hooks;
  hooks.diagnostic = [lines](const std::string& l) {
    if (lines) lines->push_back(l);
  };
  // A constant time makes the "at" field of a stored notice predictable to the millisecond.
  hooks.now_ms = [] { return 1700000000123LL; };
  // Notes the owner and then leaves the meta row as if the copy had been taken over:
  // legacy_generation catches up with the workspace's generation. With a workspace at generation 4
  // and a meta row at legacy_generation 1, the row ends at 4, while its format and copy_stale stay
  // as they were.
  hooks.migrate_queue_copy = [migrated](Connection& conn, const std::string& owner) -> Status {
    if (migrated) migrated->push_back(owner);
    // The WHERE clause also serves the parser: in SQLite an INSERT from a SELECT without one can
    // read ON CONFLICT as the start of a join condition. An owner with no workspace row inserts
    // nothing and still counts as success.
    ZARP_TRY(
        conn.execute("INSERT INTO cloud_queue_meta(owner, format, generation, legacy_generation) "
                     "SELECT owner, 3, generation, generation FROM cloud_workspaces WHERE owner = ?1 "
                     "ON CONFLICT(owner) DO UPDATE SET legacy_generation = excluded.legacy_generation, problem = NULL",
                     {Value{owner}}));
    return ok();
  };
  return hooks;
}

TEST(DbSchema, ANewFileGetsEveryTableTheActiveOwnerAndVersionOne) {
  TestFolder dir;
  auto conn = raw_open(dir.path / "zarp-calendar.db");
  std::vector<std::string> migrated;
  // The new file's own "local" workspace also goes through the copy hook, which is why the
  // recorder is passed in here.
  ASSERT_TRUE(schema_migrate(conn, quiet_hooks(nullptr, &migrated)).ok());
  EXPECT_EQ(text_of(conn, "PRAGMA user_version"), "1");
  EXPECT_EQ(text_of(conn, "SELECT owner FROM cloud_active WHERE id = 1"), "local");
  EXPECT_EQ(text_of(conn, "SELECT generation FROM cloud_workspaces WHERE owner = 'local'"), "0");
  EXPECT_THAT(migrated, ::testing::ElementsAre("local"));
  // Added columns follow the created ones, in the order they were added.
  auto app_state = column_names(conn, "app_state");
  // Fatal on purpose, because the iterator arithmetic below needs at least 25 elements. The 40
  // columns are 25 created ones plus the 15 added ones listed next.
  ASSERT_EQ(app_state.size(), 40u);
  EXPECT_EQ(std::vector<std::string>(app_state.begin() + 25, app_state.end()),
            (std::vector<std::string>{"chat_mode", "tray_range_hours", "reminders_sync", "task_sync", "page_meta",
                                      "daily_documents", "scheduling_style", "block_handles", "app_theme", "avatar_url",
                                      "note_workspaces", "ai_log_summary_prompt", "reference_brackets", "reduce_motion",
                                      "tray_title_style"}));
  EXPECT_EQ(column_names(conn, "projects").back(), "cloud_position");
  EXPECT_EQ(column_names(conn, "remote_events").back(), "json_version");
  // Each name only has to exist: column_names returns an empty list for an unknown table, and the
  // streamed name tells which one failed.
  for (const char* table :
       {"remote_calendar_revisions", "ai_operation_history", "plugin_workspace", "external_agent_workspaces",
        "ai_activity_history", "ai_remote_changes", "cloud_account_bindings", "cloud_accounts", "cloud_queue_header",
        "cloud_queue_entities", "cloud_queue_conflicts"})
    EXPECT_FALSE(column_names(conn, table).empty()) << table;
  // The pattern is anchored at the start, so the indexes SQLite creates by itself, whose names
  // begin with sqlite_autoindex_, are not counted.
  EXPECT_EQ(text_of(conn, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'remote_events_%'"),
            "2");
}

TEST(DbSchema, AnEarlyUnversionedFileKeepsItsRowsAndGainsTheDefaults) {
  TestFolder dir;
  auto conn = raw_open(dir.path / "zarp-calendar.db");
  // Builds the two tables with a reduced set of columns, 10 in blocks and 11 in app_state, and one
  // row in each. user_version is left at SQLite's initial 0, so the migration has to add columns
  // to populated tables instead of creating them.
  ASSERT_TRUE(conn.execute_batch(R"SQL(
    CREATE TABLE blocks (id TEXT PRIMARY KEY, title TEXT NOT NULL, date TEXT NOT NULL, start_min INTEGER NOT NULL,
      end_min INTEGER NOT NULL, all_day INTEGER NOT NULL DEFAULT 0, category TEXT NOT NULL, project_id TEXT,
      task_id TEXT, status TEXT NOT NULL);
    INSERT INTO blocks VALUES ('b1', 'Old', '2024-01-01', 60, 120, 0, 'focus', NULL, NULL, 'confirmed');
    CREATE TABLE app_state (id INTEGER PRIMARY KEY CHECK (id = 1), view TEXT NOT NULL, ai_open INTEGER NOT NULL,
      board TEXT NOT NULL, selected_project_id TEXT NOT NULL, active_by_scope TEXT NOT NULL, history TEXT NOT NULL,
      connections TEXT NOT NULL, agent TEXT NOT NULL, cursor_model_id TEXT NOT NULL, agent_sessions TEXT NOT NULL);
    INSERT INTO app_state VALUES (1, 'day', 1, 'project', '', '{}', '[]', '{}', '{"kind":"local"}', 'm', '{}');
  )SQL")
                  .ok());
  ASSERT_TRUE(schema_migrate(conn, quiet_hooks()).ok());
  EXPECT_EQ(text_of(conn, "PRAGMA user_version"), "1");
  // In SQL, joining NULL with || makes the whole result NULL. calendar_id is expected to be NULL
  // and is therefore wrapped, while an unexpected NULL in extras would turn the answer into "NULL"
  // and fail the test.
  EXPECT_EQ(text_of(conn, "SELECT title || '/' || extras || '/' || IFNULL(calendar_id, 'NULL') FROM blocks"),
            "Old/{}/NULL");
  // Only view comes from the inserted row; the other four values are defaults that the new columns
  // gave to a row that already existed.
  EXPECT_EQ(text_of(conn,
                    "SELECT view || '/' || display_name || '/' || default_duration_min || '/' || calendar_density "
                    "|| '/' || tray_visible FROM app_state"),
            "day/本地/15/comfortable/1");
}

// The SQL of the generated span class and the bounds the window read uses
// must agree: a span at a bound is in that class, a millisecond more in the next.
TEST(DbSchema, TheSpanClassOfACachedEventFollowsTheReadersBounds) {
  TestFolder dir;
  auto conn = raw_open(dir.path / "zarp-calendar.db");
  ASSERT_TRUE(schema_migrate(conn, quiet_hooks()).ok());
  const int64_t start = 1'767'225'600'000;  // 2026-01-01
  // A zero length and a negative length, where the end lies before the start, both belong to class
  // 0.
  std::vector<std::pair<int64_t, int64_t>> spans = {{0, 0}, {-5, 0}};
  // Bound k itself belongs to class k, and one millisecond more to class k + 1. The last bound
  // plus one therefore lands in a class whose number equals the count of bounds, so there is one
  // class more than there are bounds.
  for (size_t k = 0; k < kEventSpanBoundsMs.size(); ++k) {
    spans.emplace_back(kEventSpanBoundsMs[k], static_cast<int64_t>(k));
    spans.emplace_back(kEventSpanBoundsMs[k] + 1, static_cast<int64_t>(k + 1));
  }
  for (const auto& [span, expected] : spans) {
    SCOPED_TRACE(span);
    // The id is the same in each round, so OR REPLACE keeps the table at one row and the query
    // below needs no filter. span_class is not in the column list because the database computes it
    // from start_ms and end_ms.
    ASSERT_TRUE(
        conn.execute("INSERT OR REPLACE INTO remote_events (id, provider, calendar_id, calendar_title, "
                     "title, start, end, start_ms, end_ms, all_day) VALUES ('e','p','c','t','t','s','e',?1,?2,0)",
                     {Value{start}, Value{start + span}})
            .ok());
    EXPECT_EQ(text_of(conn, "SELECT span_class FROM remote_events"), std::to_string(expected));
  }
}

TEST(DbSchema, RunningAgainOnAnUpToDateFileChangesNothing) {
  TestFolder dir;
  auto conn = raw_open(dir.path / "zarp-calendar.db");
  ASSERT_TRUE(schema_migrate(conn, quiet_hooks()).ok());
  // Taken after the first run, so that only the effects of the second one can show up as a
  // difference.
  const std::string before = snapshot(conn);
  std::vector<std::string> lines, migrated;
  // These recorders are attached to the second run only. The "local" copy made by the first run
  // would otherwise appear in migrated.
  ASSERT_TRUE(schema_migrate(conn, quiet_hooks(&lines, &migrated)).ok());
  EXPECT_EQ(snapshot(conn), before);
  EXPECT_TRUE(migrated.empty());
  EXPECT_TRUE(lines.empty());
}

TEST(DbSchema, ANewerVersionIsRefusedBeforeAnythingRuns) {
  TestFolder dir;
  auto conn = raw_open(dir.path / "zarp-calendar.db");
  // Setting the version on an empty file is enough: the check has to look at this number before it
  // looks at any table.
  ASSERT_TRUE(conn.execute("PRAGMA user_version = 7").ok());
  auto status = schema_migrate(conn, quiet_hooks());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "DESKTOP_DATABASE_NEWER: 7 > 1");
  // Zero schema entries show that the refusal came before the first CREATE, so a file from a newer
  // build is left as it was.
  EXPECT_EQ(text_of(conn, "SELECT COUNT(*) FROM sqlite_master"), "0");
}

TEST(DbSchema, QueueCursorsAreUnsigned128BitDecimals) {
  // The longest accepted value is 2^128 - 1 and the next number is already refused. One leading
  // plus and leading zeros are allowed; a minus sign, a blank, a letter, a second sign or a text
  // without digits is not.
  const std::vector<std::pair<std::string, bool>> cases = {{"0", true},
                                                           {"+12", true},
                                                           {"007", true},
                                                           {"340282366920938463463374607431768211455", true},
                                                           {"340282366920938463463374607431768211456", false},
                                                           {"", false},
                                                           {"+", false},
                                                           {"-", false},
                                                           {"-1", false},
                                                           {"++1", false},
                                                           {"1a", false},
                                                           {" 1", false}};
  for (const auto& [text, number] : cases) EXPECT_EQ(queue_cursor_is_number(text), number) << text;
  // Comparison goes by numeric value: as plain text "9" would sort after "10". A plus sign and
  // leading zeros do not count, so "+010" equals "10".
  EXPECT_LT(compare_queue_cursors("9", "10"), 0);
  EXPECT_EQ(compare_queue_cursors("+010", "10"), 0);
  EXPECT_GT(compare_queue_cursors("12", "10"), 0);
}

// A connection whose "local" owner the queue storage has already handled.
Connection handled_local(const std::filesystem::path& folder) {
  auto conn = testing::migrated_connection(folder);
  // Generation 0 matches the local workspace, so the pass has nothing left to do for "local". The
  // tests can then expect exactly the owners they insert themselves in the migrated list.
  auto meta = conn.execute(
      "INSERT INTO cloud_queue_meta(owner, format, generation, legacy_generation) VALUES ('local', 3, 0, 0)");
  if (!meta.ok()) throw std::runtime_error(meta.error());
  return conn;
}

// The legacy pass for one owner "acct" with queue meta format 3 and an older
// copy whose digest differs from the recorded one.
struct LegacyCase {
  const char* name;
  const char* copy;           // the older copy (cloud_workspaces.state)
  const char* header_cursor;  // nullptr: no header row
  // True when the older copy has to reach the copy hook; false when the queue rows stay and the
  // copy is marked stale.
  bool expect_migrated;
};

TEST(DbSchema, LegacyPassDecidesBetweenQueueRowsAndTheOlderCopy) {
  // The copy wins only when it is ahead, 10 against 9; at 10 against 10 or 12 the rows stay. A
  // header cursor that is no valid number, or no header at all, gives the rows nothing to compare
  // with, so the copy is taken. A copy that cannot be parsed, or whose epoch is not the header's
  // "e", loses even with cursor 99 against 5.
  const std::vector<LegacyCase> cases = {
      {"copy behind the rows", R"({"cursor":"10","workspaceEpoch":"e"})", "12", false},
      {"copy level with the rows", R"({"cursor":"10","workspaceEpoch":"e"})", "10", false},
      {"copy ahead of the rows", R"({"cursor":"10","workspaceEpoch":"e"})", "9", true},
      {"negative header cursor", R"({"cursor":"10","workspaceEpoch":"e"})", "-1", true},
      {"empty header cursor", R"({"cursor":"10","workspaceEpoch":"e"})", "", true},
      {"no header row", R"({"cursor":"10","workspaceEpoch":"e"})", nullptr, true},
      {"copy is not JSON", "not json", "5", false},
      {"copy of another epoch", R"({"cursor":"99","workspaceEpoch":"other"})", "5", false},
      {"copy without an epoch", R"({"cursor":"99"})", "5", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder dir;
    auto conn = handled_local(dir.path);
    // Generation 4 here against legacy_generation 1 below, together with a digest that does not
    // match, makes the copy look rewritten since it was last handled. Without that difference the
    // pass would have no decision to make.
    ASSERT_TRUE(conn.execute("INSERT INTO cloud_workspaces(owner, generation, state) VALUES ('acct', 4, ?1)",
                             {Value{std::string(c.copy)}})
                    .ok());
    ASSERT_TRUE(conn.execute("INSERT INTO cloud_queue_meta(owner, format, generation, legacy_generation, legacy_hash) "
                             "VALUES ('acct', 3, 4, 1, 'old-digest')")
                    .ok());
    // Only a null pointer leaves the header out. An empty string still inserts a row with an empty
    // cursor, which is a case of its own in the table.
    if (c.header_cursor) {
      ASSERT_TRUE(conn.execute("INSERT INTO cloud_queue_header(owner, version, device_id, cursor, workspace_epoch) "
                               "VALUES ('acct', 1, 'd', ?1, 'e')",
                               {Value{std::string(c.header_cursor)}})
                      .ok());
    }
    std::vector<std::string> lines, migrated;
    ASSERT_TRUE(schema_migrate(conn, quiet_hooks(&lines, &migrated)).ok());
    if (c.expect_migrated) {
      EXPECT_THAT(migrated, ::testing::ElementsAre("acct"));
      EXPECT_EQ(text_of(conn, "SELECT copy_stale FROM cloud_queue_meta WHERE owner='acct'"), "0");
      // The remaining expectations describe a copy that was set aside, so they do not apply to
      // this case.
      continue;
    }
    EXPECT_TRUE(migrated.empty());
    EXPECT_THAT(
        lines, ::testing::ElementsAre("Cloud queue: kept the rows holding block documents over an older build's copy"));
    // Keeping the rows still records what was seen: legacy_generation moves from 1 to 4, the
    // digest becomes that of the copy, copy_stale turns 1, and the notice carries the fixed clock
    // value from quiet_hooks.
    EXPECT_EQ(text_of(conn,
                      "SELECT legacy_generation || '/' || legacy_hash || '/' || copy_stale || '/' || notice "
                      "FROM cloud_queue_meta WHERE owner='acct'"),
              "4/" + sha256_hex(c.copy) + "/1/" + R"({"at":1700000000123,"code":"CLOUD_QUEUE_OLDER_COPY_SET_ASIDE"})");
  }
}

TEST(DbSchema, LegacyPassLeavesNewerFormatsAndOnlyStampsMatchingDigests) {
  TestFolder dir;
  auto conn = handled_local(dir.path);
  const std::string copy = R"({"cursor":"1"})";
  // "newer" has a higher format than 3 and a digest that does not match, so only its format can
  // hold the pass back. "same" has an older format but the digest of exactly this copy. The JSON
  // contains no single quote, so it can be spliced into the statement.
  ASSERT_TRUE(conn.execute_batch(
                      "INSERT INTO cloud_workspaces(owner, generation, state) VALUES ('newer', 9, 'x'), ('same', 6, '" +
                      copy +
                      "');"
                      "INSERT INTO cloud_queue_meta(owner, format, generation, legacy_generation, legacy_hash) VALUES "
                      "('newer', 4, 9, 1, 'h'), ('same', 2, 6, 2, '" +
                      sha256_hex(copy) + "');")
                  .ok());
  std::vector<std::string> migrated;
  ASSERT_TRUE(schema_migrate(conn, quiet_hooks(nullptr, &migrated)).ok());
  EXPECT_TRUE(migrated.empty());
  // Still 1 although the workspace is at generation 9: a row in a newer format is not even
  // stamped.
  EXPECT_EQ(text_of(conn, "SELECT legacy_generation FROM cloud_queue_meta WHERE owner='newer'"), "1");
  // A matching digest means the content is already known, so only the number moves, from 2 to 6,
  // and the copy is not marked stale.
  EXPECT_EQ(text_of(conn, "SELECT legacy_generation || '/' || copy_stale FROM cloud_queue_meta WHERE owner='same'"),
            "6/0");
}

TEST(DbSchema, AFailingOwnerIsRolledBackAndReported) {
  TestFolder dir;
  auto conn = testing::migrated_connection(dir.path);
  ASSERT_TRUE(conn.execute("INSERT INTO cloud_workspaces(owner, generation) VALUES ('acct', 2)").ok());
  std::vector<std::string> lines;
  MigrateHooks hooks = quiet_hooks(&lines);
  // Writes first and fails afterwards, so that a missing rollback would leave visible text behind
  // in the error column.
  hooks.migrate_queue_copy = [](Connection& c, const std::string&) -> Status {
    ZARP_TRY(c.execute("UPDATE cloud_workspaces SET error = 'half done' WHERE owner = 'acct'"));
    return fail("queue copy broken");
  };
  // A failing owner is not a failing migration: the call still succeeds and the problem only
  // reaches the diagnostic hook.
  ASSERT_TRUE(schema_migrate(conn, hooks).ok());
  // Contains allows further lines, since this connection does not come from handled_local and
  // "local" may run into the same failing hook.
  EXPECT_THAT(lines, ::testing::Contains("Cloud queue migration failed: queue copy broken"));
  EXPECT_EQ(text_of(conn, "SELECT error FROM cloud_workspaces WHERE owner = 'acct'"), "NULL");
}

// ---- the legacy event cache

void make_legacy(const std::filesystem::path& file, int events, bool with_write_ms) {
  auto conn = raw_open(file);
  std::string create =
      "CREATE TABLE remote_events (id TEXT PRIMARY KEY, provider TEXT, calendar_id TEXT, calendar_title TEXT, "
      "title TEXT, start TEXT, end TEXT, start_ms INTEGER, end_ms INTEGER, all_day INTEGER, location TEXT, "
      "link TEXT, color TEXT";
  create += with_write_ms ? ", local_write_ms INTEGER)" : ")";
  ASSERT_TRUE(conn.execute(create).ok());
  for (int i = 0; i < events; ++i) {
    // There is no column list, so the number of values must equal the number of columns: 13 here,
    // and a 14th when local_write_ms exists.
    std::string sql = "INSERT INTO remote_events VALUES ('e" + std::to_string(i) +
                      "', 'google', 'c', 'Cal', 'T', 's', 'e', 1, 2, 0, NULL, NULL, NULL";
    sql += with_write_ms ? ", NULL)" : ")";
    ASSERT_TRUE(conn.execute(sql).ok());
  }
}

TEST(DbLegacyEvents, ImportsOnceIntoAnEmptyCache) {
  struct Case {
    const char* name;
    int legacy_events;
    bool with_write_ms;
    bool cache_has_event;
    long long expected_cache;
    bool renamed;
  };
  // A file is renamed only after rows were taken from it. An empty file stays under its old name,
  // and a single cached event is enough to block the import, so the count remains 1 instead of
  // growing to 4.
  const std::vector<Case> cases = {
      {"three events", 3, true, false, 3, true},
      {"older layout without local_write_ms", 2, false, false, 2, true},
      {"empty legacy file", 0, true, false, 0, false},
      {"cache already filled", 3, true, true, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder dir;
    auto conn = testing::migrated_connection(dir.path);
    make_legacy(dir.path / "events.db", c.legacy_events, c.with_write_ms);
    if (c.cache_has_event) {
      ASSERT_TRUE(conn.execute("INSERT INTO remote_events (id, provider, calendar_id, calendar_title, title, start, "
                               "end, start_ms, end_ms, all_day) VALUES ('x','p','c','t','t','s','e',0,0,0)")
                      .ok());
    }
    legacy_events_import(conn, dir.path);
    EXPECT_EQ(count_rows(conn, "SELECT COUNT(*) FROM remote_events"), c.expected_cache);
    EXPECT_EQ(std::filesystem::exists(dir.path / "events.db.migrated"), c.renamed);
    EXPECT_EQ(std::filesystem::exists(dir.path / "events.db"), !c.renamed);
    if (c.renamed) {
      // The write time becomes 0 both when the old column was NULL and when the layout had no such
      // column. account must be empty text and not NULL, since a NULL would turn the whole joined
      // string into NULL.
      EXPECT_EQ(text_of(conn,
                        "SELECT local_write_ms || '/' || account || '/' || IFNULL(time_zone, 'NULL') "
                        "FROM remote_events LIMIT 1"),
                "0//NULL");
    }
  }
}

TEST(DbLegacyEvents, AFileThatCannotBeAttachedIsLeftAlone) {
  TestFolder dir;
  auto conn = testing::migrated_connection(dir.path);
  std::filesystem::create_directory(dir.path / "events.db");  // a folder cannot be attached
  legacy_events_import(conn, dir.path);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path / "events.db"));
  EXPECT_EQ(count_rows(conn, "SELECT COUNT(*) FROM remote_events"), 0);
  // count_rows answers 0 for a query that cannot run, here because the column is unknown, instead
  // of reporting an error.
  EXPECT_EQ(count_rows(conn, "SELECT nonsense"), 0);
}

}  // namespace
}  // namespace zarp::db
