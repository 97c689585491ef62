/*
 * Checks how threads and proposals pass through their tables: which id and defaults a record gets,
 * which values are dropped, and what the loader does with text it cannot parse. Whole documents go
 * in through replace_document_rows and out through document_load_rows, while single proposals can
 * be saved with save_proposals. Some tests change rows by SQL in between, to put in text that is
 * not JSON.
 */
#include <gtest/gtest.h>

#include "test_folder.h"
#include "zarp/db/document_rows.h"
#include "zarp/testing/json.h"

namespace zarp::db {
namespace {

using sqlite::Value;

using zarp::test_support::j;

struct DbConversationRows : ::testing::Test {
  testing::TestFolder dir;
  sqlite::Connection conn = testing::migrated_connection(dir.path);

  Json load_after(const std::string& document) {
    auto s = replace_document_rows(conn, j(document));
    EXPECT_TRUE(s.ok()) << s.error();
    auto doc = document_load_rows(conn);
    EXPECT_TRUE(doc.ok()) << doc.error();
    return doc.ok() && doc->has_value() ? **doc : Json();
  }
  std::string column(const std::string& sql) {
    auto rows = conn.query_all(sql);
    if (!rows.ok() || rows->empty()) return "NO ROW";
    return sqlite::value_form(rows->at(0).columns[0]);
  }
};

// A thread's own id wins over its member name, so member becomes t2, while t1 takes its name. The
// literal false closes a tab, but 0 loads as open. An empty memory and a draft without parts are
// left out, and an empty title gets the default.
TEST_F(DbConversationRows, ThreadsTakeTheirIdAndDefaults) {
  const Json threads = load_after(R"({"threads":{
      "t1":{"updatedAt":5},
      "member":{"id":"t2","tabOpen":false,"memory":{},"draft":{"text":"x"},"messages":[{"role":"user","idToken":"s"}]},
      "t3":{"tabOpen":0,"draft":{"parts":[]},"memory":{"k":1},"title":"","custom":{"b":1}}}})")["threads"];
  EXPECT_EQ(
      dump_json(threads),
      R"({"t1":{"id":"t1","messages":[],"scope":"","scopeKey":"t1","tabOpen":true,"title":"新对话","updatedAt":5},)"
      R"("t2":{"id":"t2","messages":[{"role":"user"}],"scope":"","scopeKey":"t2","tabOpen":false,"title":"新对话","updatedAt":0},)"
      R"("t3":{"custom":{"b":1},"draft":{"parts":[]},"id":"t3","memory":{"k":1},"messages":[],"scope":"","scopeKey":"t3","tabOpen":true,"title":"新对话","updatedAt":0}})");
  EXPECT_EQ(column("SELECT messages FROM threads WHERE id = 't1'"), R"(Text("[]"))");
  EXPECT_EQ(column("SELECT tab_open FROM threads WHERE id = 't3'"), "Integer(1)");
}

// Each broken column falls back by itself: messages becomes an empty list, memory and draft
// disappear, and extras that are valid JSON but no object add nothing.
TEST_F(DbConversationRows, UnparsableThreadColumnsTakeTheirFallbacks) {
  (void)load_after(R"({"threads":{"t":{}}})");
  ASSERT_TRUE(
      conn.execute("UPDATE threads SET messages = 'oops', memory = 'oops', draft = 'oops', extras = '[1,2]'").ok());
  auto doc = document_load_rows(conn);
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(dump_json((**doc)["threads"]["t"]),
            R"({"id":"t","messages":[],"scope":"","scopeKey":"t","tabOpen":true,"title":"新对话","updatedAt":0})");
}

TEST_F(DbConversationRows, ProposalsKeepOrDropTheirCalendarColumnsByTheRecord) {
  (void)load_after(R"({"proposals":{"p":{"calendarAccounts":{"g":"me"},"deleteBaselines":{"e":1},
                      "remoteVersions":{"e":"v1"},"timeZone":"Asia/Shanghai","error":""}}})");
  // Read once before the loop and passed to each save, so every case starts from the same accounts
  // and time zone; the last case still gets the accounts after two cases dropped them from the
  // row.
  auto stored = load_proposal_calendar_state(conn, std::string("p"));
  ASSERT_TRUE(stored.ok());
  struct Case {
    const char* name;
    const char* record;
    const char* accounts;   // loaded calendarAccounts, or "absent"
    const char* time_zone;  // loaded timeZone, or "absent"
  };
  const std::vector<Case> cases = {
      {"keys absent keep the stored values", R"({"id":"p"})", R"({"g":"me"})", R"("Asia/Shanghai")"},
      {"null drops them", R"({"id":"p","calendarAccounts":null,"timeZone":null})", "absent", "absent"},
      {"other kinds drop them", R"({"id":"p","calendarAccounts":[1],"timeZone":8})", "absent", "absent"},
      {"empty time zone is kept", R"({"id":"p","timeZone":""})", R"({"g":"me"})", R"("")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(save_proposals(conn, "p", j(c.record), *stored, true).ok());
    auto doc = document_load_rows(conn);
    ASSERT_TRUE(doc.ok());
    const Json& p = (**doc)["proposals"]["p"];
    // contains is asked first, so that a key loaded as null is not mistaken for an absent one.
    EXPECT_EQ(p.contains("calendarAccounts") ? dump_json(p["calendarAccounts"]) : "absent", c.accounts);
    EXPECT_EQ(p.contains("timeZone") ? dump_json(p["timeZone"]) : "absent", c.time_zone);
    EXPECT_EQ(p["status"], "pending");
    EXPECT_EQ(p["summary"], "");
    EXPECT_FALSE(p.contains("error"));  // the empty text is stored as NULL
  }
}

// blockIds is kept although it is a string and not a list. A remoteVersions column that does not
// parse loads as null, whereas without a stored value the key is absent; an empty error written by
// SQL loads as empty text.
TEST_F(DbConversationRows, ProposalDefaultsAndUnparsableRemoteVersions) {
  const Json p = load_after(R"({"proposals":{"x":{"blockIds":"text kept","other":true}}})")["proposals"]["x"];
  EXPECT_EQ(dump_json(p), R"({"blockIds":"text kept","deletes":[],"id":"x","included":{},"other":true,)"
                          R"("status":"pending","summary":"","updates":[],"workspace":{}})");
  ASSERT_TRUE(conn.execute("UPDATE proposals SET remote_versions = 'nope', error = ''").ok());
  auto doc = document_load_rows(conn);
  ASSERT_TRUE(doc.ok());
  EXPECT_TRUE((**doc)["proposals"]["x"]["remoteVersions"].is_null());
  EXPECT_EQ((**doc)["proposals"]["x"]["error"], "");
}

// Order is by byte value: B is 0x42 and comes before a, 0x61. The member t1 appears under its own
// id, t2.
TEST_F(DbConversationRows, MembersAreNamedByIdInByteOrder) {
  const Json threads = load_after(R"({"threads":{"b":{},"a":{},"B":{},"t1":{"id":"t2"}}})")["threads"];
  std::vector<std::string> names;
  for (const auto& [k, v] : threads.items()) names.push_back(k);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "b", "t2"}));
  // Two members resolving to one id fail the full save.
  auto clash = replace_document_rows(conn, j(R"({"threads":{"t1":{},"x":{"id":"t1"}}})"));
  ASSERT_FALSE(clash.ok());
  EXPECT_EQ(clash.error(), "UNIQUE constraint failed: threads.id");
}

}  // namespace
}  // namespace zarp::db
