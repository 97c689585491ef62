/*
 * Saves JSON payloads through the row functions, damages some of them with direct SQL, and checks
 * what a full load or a calendar reader returns. The recurring rule is that input of the wrong
 * kind is ignored with success, and that an unreadable stored payload costs its own value and not
 * the whole load. Workspace payloads also depend on the active owner at load time.
 */
#include <gtest/gtest.h>

#include "test_folder.h"
#include "zarp/db/document_rows.h"
#include "zarp/testing/json.h"

namespace zarp::db {
namespace {

using sqlite::Value;

using zarp::test_support::j;

struct DbPayloadRows : ::testing::Test {
  testing::TestFolder dir;
  sqlite::Connection conn = testing::migrated_connection(dir.path);
  void SetUp() override { ASSERT_TRUE(save_app_state(conn, Json::object()).ok()); }
  // An error or an absent document becomes a null Json, so a later comparison fails instead of
  // dereferencing an empty optional.
  Json load() {
    auto doc = document_load_rows(conn);
    EXPECT_TRUE(doc.ok()) << doc.error();
    return doc.ok() && doc->has_value() ? **doc : Json();
  }
};

TEST_F(DbPayloadRows, HistoriesAreReplacedByListsAndLeftAloneOtherwise) {
  // Two of the five records survive. Those with an empty, missing or numeric id are dropped, and
  // refreshToken is removed from the nested object while k stays. List order is kept, but keys are
  // sorted.
  const Json ops =
      j(R"([{"id":"b","n":1},{"id":"","n":2},{"n":3},{"id":7},{"id":"a","deep":{"refreshToken":"r","k":1}}])");
  ASSERT_TRUE(save_ai_history(conn, &ops, nullptr).ok());
  EXPECT_EQ(dump_json(load()["aiOperations"]), R"([{"id":"b","n":1},{"deep":{"k":1},"id":"a"}])");

  const Json object = j(R"({"id":"x"})");
  // An object is not a list and nullptr means not supplied, so both calls succeed and leave the
  // two stored operations in place.
  ASSERT_TRUE(save_ai_history(conn, &object, nullptr).ok());
  ASSERT_TRUE(save_ai_history(conn, nullptr, nullptr).ok());
  EXPECT_EQ(load()["aiOperations"].size(), 2u);

  // Ids must be unique within one list, and a repeat surfaces the engine's constraint error.
  const Json twice = j(R"([{"id":"a"},{"id":"a"}])");
  auto clash = save_ai_history(conn, nullptr, &twice);
  ASSERT_FALSE(clash.ok());
  EXPECT_EQ(clash.error(), "UNIQUE constraint failed: ai_activity_history.id");

  // An empty array is still a list, so unlike nullptr it clears the history.
  const Json empty = Json::array();
  ASSERT_TRUE(save_ai_history(conn, &empty, nullptr).ok());
  EXPECT_EQ(load()["aiOperations"], Json::array());
}

TEST_F(DbPayloadRows, AnUnreadableHistoryPayloadIsSkippedInPlace) {
  const Json acts = j(R"([{"id":"1"},{"id":"2"},{"id":"3"}])");
  ASSERT_TRUE(save_ai_history(conn, nullptr, &acts).ok());
  // The damaged row drops out and its neighbours keep their order, so one bad payload does not
  // fail the load.
  ASSERT_TRUE(conn.execute("UPDATE ai_activity_history SET payload = 'broken' WHERE id = '2'").ok());
  EXPECT_EQ(dump_json(load()["aiActivities"]), R"([{"id":"1"},{"id":"3"}])");
}

TEST_F(DbPayloadRows, PluginWorkspaceIsAnObjectStoredAsItIs) {
  EXPECT_EQ(load().count("plugins"), 0u);
  // The apiKey inside a plugin's own settings must survive, although a member of that name is
  // scrubbed elsewhere.
  const Json plugins = j(R"({"p":{"apiKey":"plugin setting"}})");
  ASSERT_TRUE(save_plugin_workspace(conn, &plugins).ok());
  for (const char* ignored : {"null", "[1]"}) {
    const Json v = j(ignored);
    ASSERT_TRUE(save_plugin_workspace(conn, &v).ok());
  }
  EXPECT_EQ(load()["plugins"], plugins);
  ASSERT_TRUE(conn.execute("UPDATE plugin_workspace SET payload = 'x'").ok());
  // A stored but unreadable row loads as an empty object, whereas no row at all leaves the key
  // out.
  EXPECT_EQ(load()["plugins"], Json::object());
}

TEST_F(DbPayloadRows, ExternalAgentBelongsToItsWorkspaceOrTheActiveOwner) {
  // Without a workspaceId the payload is filed under the active owner. The second one names
  // "acct", so it stays hidden until that owner becomes active, and an owner with no row gets no
  // key.
  const Json mine = j(R"({"grants":[],"token":{"accessToken":"kept"}})");
  ASSERT_TRUE(save_external_agent_workspace(conn, &mine).ok());
  const Json other = j(R"({"grants":[1],"workspaceId":"acct"})");
  ASSERT_TRUE(save_external_agent_workspace(conn, &other).ok());
  EXPECT_EQ(load()["externalAgent"], mine);
  ASSERT_TRUE(conn.execute("UPDATE cloud_active SET owner = 'acct'").ok());
  EXPECT_EQ(load()["externalAgent"], other);
  ASSERT_TRUE(conn.execute("UPDATE cloud_active SET owner = 'nobody'").ok());
  EXPECT_EQ(load().count("externalAgent"), 0u);
  const Json list = j("[]");
  ASSERT_TRUE(save_external_agent_workspace(conn, &list).ok());
}

TEST_F(DbPayloadRows, CalendarStateReadersGiveOnlyStoredColumns) {
  ASSERT_TRUE(save_blocks(conn, j(R"({"id":"b","calendarProvider":"google","x":1})"), {}, false).ok());
  ASSERT_TRUE(conn.execute("UPDATE blocks SET extras = 'nope'").ok());
  auto links = load_block_calendar_links(conn, std::nullopt);
  ASSERT_TRUE(links.ok());
  // The broken extras text reads as an empty object, so x is lost, while an unset calendarId is
  // reported as an explicit null.
  EXPECT_EQ(dump_json(links->at("b")), R"({"calendarProvider":"google","calendarId":null,"extras":{}})");

  ProposalCalendarState none;
  ASSERT_TRUE(save_proposals(conn, "p", j(R"({"remoteVersions":{"e":1},"timeZone":"UTC"})"), none, false).ok());
  ASSERT_TRUE(save_proposals(conn, "q", j("{}"), none, false).ok());
  // Only one column of p is damaged. Its account entry becomes null while its versions and time
  // zone still load, and values that were never stored have no map entry.
  ASSERT_TRUE(conn.execute("UPDATE proposals SET calendar_accounts = 'bad' WHERE id = 'p'").ok());
  auto state = load_proposal_calendar_state(conn, std::nullopt);
  ASSERT_TRUE(state.ok());
  EXPECT_TRUE(state->accounts.at("p").is_null());
  EXPECT_EQ(state->remote_versions.at("p"), j(R"({"e":1})"));
  EXPECT_EQ(state->time_zone.at("p"), "UTC");
  EXPECT_TRUE(state->delete_baselines.empty());
  EXPECT_EQ(state->time_zone.count("q"), 0u);
}

}  // namespace
}  // namespace zarp::db
