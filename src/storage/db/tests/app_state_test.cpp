/*
 * Checks how save_app_state and document_load_rows map a JSON state onto the app_state row with id
 * 1 and back. Raw columns are compared through value_form and loaded documents as JSON, so what is
 * stored and what is returned are checked apart. Each test has its own fixture and connection, but
 * saves inside a test build on one another. That shows what an absent or refused value does to its
 * column: take a default, become NULL, or stay as it was.
 */
#include <gtest/gtest.h>

#include "test_folder.h"
#include "zarp/db/document_rows.h"
#include "zarp/testing/json.h"

namespace zarp::db {
namespace {

using zarp::test_support::j;

// conn is built from dir.path, so dir must stay declared first; it is then also destroyed last,
// after the connection is closed.
struct DbAppState : ::testing::Test {
  testing::TestFolder dir;
  sqlite::Connection conn = testing::migrated_connection(dir.path);

  // Joins all columns in table order with single spaces and removes the last one. A new column in
  // the table therefore changes the text expected below.
  std::string row() {
    auto rows = conn.query_all("SELECT * FROM app_state WHERE id = 1");
    if (!rows.ok() || rows->empty()) return "NO ROW";
    std::string out;
    for (const auto& v : rows->at(0).columns) out += sqlite::value_form(v) + " ";
    out.pop_back();
    return out;
  }
  std::string col(const std::string& column) {
    auto rows = conn.query_all("SELECT " + column + " FROM app_state WHERE id = 1");
    return rows.ok() && !rows->empty() ? sqlite::value_form(rows->at(0).columns[0]) : "NO ROW";
  }
  // A load error fails the test here, while a missing document only gives a null Json.
  Json load() {
    auto doc = document_load_rows(conn);
    EXPECT_TRUE(doc.ok()) << doc.error();
    return doc.ok() && doc->has_value() ? **doc : Json();
  }
};

// Pins the defaults twice, as stored and as loaded. Flags are stored as 0 or 1 and come back as
// booleans. Columns left NULL are omitted from the document, except avatarUrl, which loads as
// null.
TEST_F(DbAppState, AnEmptyStateGivesTheDefaultRowAndLoadsItsKeys) {
  ASSERT_TRUE(save_app_state(conn, Json::object()).ok());
  EXPECT_EQ(row(),
            R"(Integer(1) Text("week") Integer(0) Text("project") Text("") Text("{}") Text("[]") Text("{}") )"
            R"(Text("{\"kind\":\"local\"}") Text("grok-4.7-high-fast") Text("{}") Integer(15) Text("[]") )"
            R"(Text("comfortable") Text("本地") Integer(0) Integer(1) Integer(1) Null Null Null Null Null Null Null )"
            R"(Text("agent") Null Null Null Null Null Null Null Null Null Null Null Null Null Null)");
  EXPECT_EQ(dump_json(load()),
            R"({"activeByScope":{},"agent":{"kind":"local"},"agentSessions":{},"aiActivities":[],"aiOpen":false,)"
            R"("aiOperations":[],"avatarUrl":null,"blocks":[],"board":"project","calendarDensity":"comfortable",)"
            R"("calendarTimeZones":[],"chatMode":"agent","connections":{},"cursorModelId":"grok-4.7-high-fast",)"
            R"("defaultDurationMin":15,"displayName":"本地","history":[],"popoverGlass":false,"projects":[],)"
            R"("proposals":{},"selectedProjectId":"","tasks":[],"threads":{},"trayShowRemaining":true,)"
            R"("trayVisible":true,"view":"week"})");
}

// A refused value does not fail the save; the default or NULL is stored instead. 120 is kept,
// while 45, -15 and 30.5 become 15. Matching is case-sensitive, so Compact becomes comfortable.
// The display name loses surrounding white space, including the wide space U+3000, and falls back
// when nothing is left.
TEST_F(DbAppState, ValuesAreStoredOnlyInTheirAcceptedForm) {
  struct Case {
    const char* state;
    const char* column;
    const char* stored;
  };
  const std::vector<Case> cases = {
      {R"({"defaultDurationMin":45})", "default_duration_min", "Integer(15)"},
      {R"({"defaultDurationMin":-15})", "default_duration_min", "Integer(15)"},
      {R"({"defaultDurationMin":30.5})", "default_duration_min", "Integer(15)"},
      {R"({"defaultDurationMin":120})", "default_duration_min", "Integer(120)"},
      {R"({"view":""})", "view", R"(Text("week"))"},
      {R"({"selectedProjectId":null})", "selected_project_id", R"(Text(""))"},
      {R"({"displayName":"\u3000 Ann \n"})", "display_name", R"(Text("Ann"))"},
      {R"({"displayName":"   "})", "display_name", R"(Text("本地"))"},
      {R"({"calendarDensity":"Compact"})", "calendar_density", R"(Text("comfortable"))"},
      {R"({"calendarDensity":"compact"})", "calendar_density", R"(Text("compact"))"},
      {R"({"agentApprovalMode":"never"})", "agent_approval_mode", "Null"},
      {R"({"agentApprovalMode":"auto"})", "agent_approval_mode", R"(Text("auto"))"},
      {R"({"notes":{"a":1}})", "notes", "Null"},
      {R"({"dailyNotes":[1]})", "daily_notes", "Null"},
      {R"({"sidebarGlass":true})", "sidebar_glass", "Integer(1)"},
      {R"({"aiOpen":1})", "ai_open", "Integer(0)"},
      {R"({"connections":{"g":{"accessToken":"raw"}}})", "connections", R"(Text("{\"g\":{\"accessToken\":\"raw\"}}"))"},
  };
  // Each state is saved over the last: the blank display name gives the default although Ann was
  // stored just before.
  for (const auto& c : cases) {
    ASSERT_TRUE(save_app_state(conn, j(c.state)).ok());
    EXPECT_EQ(col(c.column), c.stored) << c.state;
  }
}

// The order of the cases matters, as each starts from the value before it. An integer outside the
// accepted set becomes 24, so 5 turns 48 into 24 and -1 turns 168 into 24. A fraction, a string or
// 24.0 leaves the column alone, as does 18446744073709551615, which is above the signed 64-bit
// range; that is why the last three expect 12 and not 24.
TEST_F(DbAppState, TrayRangeAndOtherOwnColumnsChangeOnlyWithAnAcceptedValue) {
  ASSERT_TRUE(save_app_state(conn, j(R"({"trayRangeHours":48,"remindersSync":{"on":true},"codexModelId":"m",
                                         "blockHandles":false,"appTheme":"dark"})"))
                  .ok());
  struct Case {
    const char* state;
    const char* tray_range;
  };
  const std::vector<Case> cases = {
      {R"({"trayRangeHours":5})", "Integer(24)"},   {R"({"trayRangeHours":168})", "Integer(168)"},
      {R"({"trayRangeHours":-1})", "Integer(24)"},  {R"({"trayRangeHours":24.5})", "Integer(24)"},
      {R"({"trayRangeHours":12})", "Integer(12)"},  {R"({"trayRangeHours":24.0})", "Integer(12)"},
      {R"({"trayRangeHours":"6"})", "Integer(12)"}, {R"({"trayRangeHours":18446744073709551615})", "Integer(12)"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(save_app_state(conn, j(c.state)).ok());
    EXPECT_EQ(col("tray_range_hours"), c.tray_range) << c.state;
  }
  // Keys that a later state lacks keep their columns.
  EXPECT_EQ(col("reminders_sync"), R"(Text("{\"on\":true}"))");
  EXPECT_EQ(col("codex_model_id"), R"(Text("m"))");
  EXPECT_EQ(col("block_handles"), "Integer(0)");
  // An empty string is an accepted value here, unlike an absent key, so it replaces the stored m.
  ASSERT_TRUE(save_app_state(conn, j(R"({"codexModelId":""})")).ok());
  EXPECT_EQ(col("codex_model_id"), R"(Text(""))");
  const Json doc = load();
  EXPECT_EQ(doc["blockHandles"], false);
  EXPECT_EQ(doc["appTheme"], "dark");
  EXPECT_EQ(doc["trayRangeHours"], 12);
}

// The limit counts the whole URL. The prefix has 23 characters, so 199977 payload characters make
// exactly 200000 and are stored, and one more is refused. A bare prefix, a space in the payload
// and another image type are refused too.
TEST_F(DbAppState, AvatarUrlMustBeASmallJpegDataUrl) {
  const std::string prefix = "data:image/jpeg;base64,";
  struct Case {
    std::string value;
    bool stored;
  };
  const std::vector<Case> cases = {
      {prefix + "QUJD", true},
      {prefix, false},
      {prefix + std::string(200000 - prefix.size(), 'A'), true},
      {prefix + std::string(200001 - prefix.size(), 'A'), false},
      {prefix + "QU JD", false},
      {"data:image/png;base64,QUJD", false},
  };
  for (const auto& c : cases) {
    Json state = Json::object();
    state["avatarUrl"] = c.value;
    ASSERT_TRUE(save_app_state(conn, state).ok());
    // A refused value does not leave the old one in place: the bare prefix follows a stored avatar
    // and yet loads as no string.
    const Json loaded = load()["avatarUrl"];
    EXPECT_EQ(loaded.is_string(), c.stored) << c.value.substr(0, 40) << " (" << c.value.size() << ")";
  }
  ASSERT_TRUE(save_app_state(conn, j(R"({"avatarUrl":"data:image/jpeg;base64,QUJD"})")).ok());
  ASSERT_TRUE(save_app_state(conn, Json::object()).ok());  // absent: unchanged
  EXPECT_EQ(load()["avatarUrl"], prefix + "QUJD");
  ASSERT_TRUE(save_app_state(conn, j(R"({"avatarUrl":null})")).ok());
  EXPECT_EQ(col("avatar_url"), "Null");
  EXPECT_TRUE(load()["avatarUrl"].is_null());
}

// Credential keys such as apiKey and refresh_token are cut out, also in nested objects, while the
// objects around them stay, so g keeps an empty nested object.
TEST_F(DbAppState, ReadBackRulesForChatModeJsonColumnsAndCredentials) {
  ASSERT_TRUE(save_app_state(conn, j(R"({"chatMode":"plan","notes":[{"apiKey":"k","t":1}],
      "connections":{"g":{"nested":{"refresh_token":"r"}}},"pageMeta":{"p":{"client_secret":"s","v":2}}})"))
                  .ok());
  Json doc = load();
  EXPECT_EQ(doc["chatMode"], "plan");
  EXPECT_EQ(dump_json(doc["notes"]), R"([{"t":1}])");
  EXPECT_EQ(dump_json(doc["connections"]), R"({"g":{"nested":{}}})");
  EXPECT_EQ(dump_json(doc["pageMeta"]), R"({"p":{"v":2}})");

  ASSERT_TRUE(save_app_state(conn, j(R"({"chatMode":"debate"})")).ok());
  doc = load();
  EXPECT_EQ(doc.count("chatMode"), 0u);
  EXPECT_EQ(doc.count("notes"), 0u);     // a save without notes clears them
  EXPECT_EQ(doc.count("pageMeta"), 1u);  // a save without pageMeta keeps it
  // Written past save_app_state, so that only the loader's fallbacks can mend text that is not
  // JSON and a blank name.
  ASSERT_TRUE(conn.execute("UPDATE app_state SET history = 'x', agent = 'y', display_name = '  '").ok());
  doc = load();
  EXPECT_EQ(doc["history"], Json::array());
  EXPECT_EQ(doc["agent"], j(R"({"kind":"local"})"));
  EXPECT_EQ(doc["displayName"], "本地");
}

TEST_F(DbAppState, NoteWorkspacesAreAListOrNull) {
  ASSERT_TRUE(save_note_workspaces(conn, nullptr).ok());  // no row yet: nothing changes
  ASSERT_TRUE(save_app_state(conn, Json::object()).ok());
  const Json list = j(R"([{"id":"w"}])");
  ASSERT_TRUE(save_note_workspaces(conn, &list).ok());
  EXPECT_EQ(load()["noteWorkspaces"], list);
  const Json object = j("{}");
  // An object is no list, so it clears the column that held one.
  ASSERT_TRUE(save_note_workspaces(conn, &object).ok());
  EXPECT_EQ(col("note_workspaces"), "Null");
}

// The state also has a valid view, yet the failure over the agent leaves no row at all.
TEST_F(DbAppState, AnExternalAgentWithoutWorkspaceNeedsTheActiveOwner) {
  ASSERT_TRUE(conn.execute("DELETE FROM cloud_active").ok());
  auto s = save_app_state(conn, j(R"({"view":"day","externalAgent":{"grants":[]}})"));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "MCP workspace unavailable");
  EXPECT_EQ(row(), "NO ROW");
}

TEST_F(DbAppState, FrontEndSettingsSurviveAReloadAndKeepTheirValueWhenAbsent) {
  ASSERT_TRUE(save_app_state(conn, j(R"({"aiLogSummaryPrompt":"Sum up","referenceBrackets":true,
                                         "reduceMotion":false,"trayTitleStyle":"short"})"))
                  .ok());
  Json doc = load();
  EXPECT_EQ(doc["aiLogSummaryPrompt"], "Sum up");
  EXPECT_EQ(doc["referenceBrackets"], true);
  EXPECT_EQ(doc["reduceMotion"], false);
  EXPECT_EQ(doc["trayTitleStyle"], "short");

  // Unaccepted values leave the stored setting; absent keys too.
  ASSERT_TRUE(
      save_app_state(conn, j(R"({"aiLogSummaryPrompt":7,"referenceBrackets":"yes","trayTitleStyle":"Full"})")).ok());
  doc = load();
  EXPECT_EQ(doc["aiLogSummaryPrompt"], "Sum up");
  EXPECT_EQ(doc["referenceBrackets"], true);
  EXPECT_EQ(doc["trayTitleStyle"], "short");
  EXPECT_EQ(col("tray_title_style"), R"(Text("short"))");

  // A style the loader does not accept and a NULL flag both make their key vanish, so unset stays
  // distinct from the false checked above.
  ASSERT_TRUE(conn.execute("UPDATE app_state SET tray_title_style='wide', reduce_motion=NULL").ok());
  doc = load();
  EXPECT_EQ(doc.count("trayTitleStyle"), 0u);
  EXPECT_EQ(doc.count("reduceMotion"), 0u);
}

}  // namespace
}  // namespace zarp::db
