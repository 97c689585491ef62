/*
 * Drives the search index commands through the dispatcher: reconcile compares the caller's
 * fingerprints with those held and names the keys to send, update takes those items, status shows
 * how far they have got, and query reads them back. An update is answered before its documents are
 * searchable, so the tests poll the status until nothing is pending before they count documents.
 * The registry outlives each harness, which is why every test names an owner of its own. The
 * remaining tests cover the progress events of a large update and the exact refusal texts for bad
 * arguments.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "command_harness.h"
#include "zarp/base/json.h"
#include "zarp/commands/search_index_commands.h"
#include "zarp/search_index/index_writes.h"
#include "zarp/search_index/registry.h"
#include "zarp/testing/json.h"

namespace zarp::dispatch {
namespace {

using testing::CommandHarness;

using zarp::test_support::j;

// Every test of the process shares the registry: each uses owners of its own.
Json status(CommandHarness& h, const std::string& owner) {
  // The check is an EXPECT because gtest's fatal ASSERT macros need a function returning void.
  // After a failure the rejection value is still returned, so the caller's own comparison fails as
  // well.
  auto reply = h.call("search_index_status", Json{{"owner", owner}});
  EXPECT_TRUE(reply->resolved) << reply->value.dump();
  return reply->value;
}

// Polls the status every 20 ms, for at most 10 s, until nothing is pending.
Json wait_not_pending(CommandHarness& h, const std::string& owner) {
  // The steady clock keeps the time limit right even if the system time is changed during the
  // wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  Json figures = status(h, owner);
  // Running out of time is not reported here: the last figures come back with pending still true,
  // and the caller's comparison of the text or the document count has to notice it.
  while (figures["pending"] == true && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    figures = status(h, owner);
  }
  return figures;
}

// The key repeats the kind and the id, as in "task:a" for id "a". It must match the keys given to
// reconcile, or the item would count as a different one.
Json item(const std::string& id, const std::string& title, const std::string& fingerprint) {
  return Json{{"key", "task:" + id}, {"kind", "task"}, {"id", id}, {"title", title}, {"fingerprint", fingerprint}};
}

TEST(SearchIndexCommands, ReconcileUpdateThenCommittedThroughTheDispatcher) {
  CommandHarness h;
  const std::string owner = "reconcile-owner";
  // Asking for the status of an owner not seen before is not an error: it answers zeros, and the
  // folder checked next exists afterwards although nothing has been indexed.
  EXPECT_EQ(status(h, owner).dump(), R"({"version":1,"documents":0,"known":0,"pending":false})");
  EXPECT_TRUE(std::filesystem::is_directory(testing::data_folder() / "search-index" / search_index::kLayoutFolder /
                                            search_index::owner_folder_name(owner)));

  // The keys are given as b, then a, and expected as a, then b, so the answer's order does not
  // follow the request's.
  auto wanted = h.call("search_index_reconcile",
                       j(R"({"owner":"reconcile-owner","fingerprints":{"task:b":"fb","task:a":"fa"}})"));
  ASSERT_TRUE(wanted->resolved) << wanted->value.dump();
  EXPECT_EQ(wanted->value.dump(), R"(["task:a","task:b"])");

  Json update = {{"owner", owner},
                 {"upsert", Json::array({item("a", "Alpha plan", "fa"), item("b", "Beta plan", "fb")})},
                 {"remove", Json::array()}};
  auto updated = h.call("search_index_update", update);
  ASSERT_TRUE(updated->resolved) << updated->value.dump();
  EXPECT_TRUE(updated->value.is_null());
  EXPECT_EQ(search_index::active_owner(search_index::process_registry()), owner);
  // Known counts the update at once, while pending tells that the documents are still to be
  // committed. Reading the status before the wait is what shows these two stages apart.
  Json figures = status(h, owner);
  EXPECT_EQ(figures["known"], 2);
  EXPECT_EQ(figures["pending"], true);

  EXPECT_EQ(wait_not_pending(h, owner).dump(), R"({"version":1,"documents":2,"known":2,"pending":false})");
  // Both titles contain "plan", so the total is 2 although the limit of 1 cuts the page to one
  // result. The next offset of 1 is where the following page would begin.
  auto found = h.call("search_index_query", j(R"({"owner":"reconcile-owner","request":{"query":"plan","limit":1}})"));
  ASSERT_TRUE(found->resolved) << found->value.dump();
  EXPECT_EQ(found->value["total"], 2);
  EXPECT_EQ(found->value["results"].size(), 1u);
  EXPECT_EQ(found->value["nextOffset"], 1);

  // Same fingerprints: nothing wanted. A new fingerprint and a new key are;
  // keys the front end no longer has are removed.
  auto again = h.call("search_index_reconcile",
                      j(R"({"owner":"reconcile-owner","fingerprints":{"task:a":"fa2","task:c":"fc"}})"));
  ASSERT_TRUE(again->resolved);
  // The index holds task:a with "fa", so "fa2" makes it wanted again, and task:c is new. Task:b is
  // not listed and goes, which takes known from 2 to 1: the outdated task:a stays until a newer
  // version is sent, and task:c does not count yet.
  EXPECT_EQ(again->value.dump(), R"(["task:a","task:c"])");
  EXPECT_EQ(status(h, owner)["known"], 1);
  EXPECT_EQ(wait_not_pending(h, owner)["documents"], 1);

  // An empty fingerprint map is a valid request meaning that the caller has nothing left. It wants
  // no keys and removes the last document.
  auto emptied = h.call("search_index_reconcile", j(R"({"owner":"reconcile-owner","fingerprints":{}})"));
  ASSERT_TRUE(emptied->resolved);
  EXPECT_EQ(emptied->value, Json::array());
  EXPECT_EQ(wait_not_pending(h, owner).dump(), R"({"version":1,"documents":0,"known":0,"pending":false})");
}

// A large update tells every window how far it has got, in steps and once
// at the end; a small one (an edit) says nothing.
TEST(SearchIndexCommands, LargeUpdatesReportTheirProgress) {
  CommandHarness h;
  const std::string owner = "progress-owner";
  const std::size_t step = search_index::kProgressStep;
  // The extra 7 keeps the total off a multiple of the step, so the closing report differs from the
  // last stepped one.
  const std::size_t total = 2 * step + 7;
  Json upsert = Json::array();
  for (std::size_t i = 0; i < total; ++i)
    upsert.push_back(item(std::to_string(i), "progress plan " + std::to_string(i), "f" + std::to_string(i)));
  auto updated = h.call("search_index_update", Json{{"owner", owner}, {"upsert", upsert}, {"remove", Json::array()}});
  ASSERT_TRUE(updated->resolved) << updated->value.dump();
  auto small =
      h.call("search_index_update",
             Json{{"owner", owner}, {"upsert", Json::array({item("x", "one edit", "fx")})}, {"remove", Json::array()}});
  ASSERT_TRUE(small->resolved) << small->value.dump();

  std::vector<std::string> reports;
  for (const auto& emitted : h.app.emitted_copy()) {
    // The harness collects emitted events of every name, so others are passed over instead of
    // failing the test.
    if (emitted.event != commands::kSearchIndexProgressEvent) continue;
    EXPECT_EQ(emitted.label, "*");
    EXPECT_EQ(emitted.payload["owner"], owner);
    reports.push_back(emitted.payload["indexed"].dump() + "/" + emitted.payload["total"].dump());
  }
  const std::string of = "/" + std::to_string(total);
  // The whole list is compared, so its length matters too: with a step of 100 it would be 100/207,
  // 200/207 and 207/207. A report from the small update would be a fourth entry and fail here.
  EXPECT_EQ(reports, (std::vector<std::string>{std::to_string(step) + of, std::to_string(2 * step) + of,
                                               std::to_string(total) + of}));
  // One more than the total, for the single edit "x" sent after the large update.
  EXPECT_EQ(wait_not_pending(h, owner)["documents"], static_cast<int>(total + 1));
}

TEST(SearchIndexCommands, ArgumentsAreCheckedBeforeAnyWork) {
  CommandHarness h;
  // The cases below keep only a pointer into this string, so it has to outlive them.
  const std::string long_query = R"({"owner":"args-owner","request":{"query":")" + std::string(501, 'x') + "\"}}";
  struct Case {
    const char* command;
    const char* args;
    const char* text;
  };
  // Malformed arguments are refused with a text naming the argument and the command, while an
  // empty owner or an overlong query gets the command's own message. In the update case the first
  // item is complete and only the second lacks its fingerprint, which is what makes the check
  // after the loop meaningful.
  const Case cases[] = {
      {"search_index_status", "{}",
       "invalid args `owner` for command `search_index_status`: command search_index_status missing required key "
       "owner"},
      {"search_index_query", R"({"owner":"args-owner","request":{"limit":3}})",
       "invalid args `request` for command `search_index_query`: missing field `query`"},
      {"search_index_query", R"({"owner":"args-owner","request":{"query":"a","limit":7.5}})",
       "invalid args `request` for command `search_index_query`: invalid type: floating point `7.5`, expected u64"},
      {"search_index_update",
       R"({"owner":"args-owner","upsert":[{"key":"task:1","kind":"task","id":"1","fingerprint":"f"},)"
       R"({"key":"task:2","kind":"task","id":"2"}],"remove":[]})",
       "invalid args `upsert` for command `search_index_update`: missing field `fingerprint`"},
      {"search_index_update", R"({"owner":"args-owner","upsert":[]})",
       "invalid args `remove` for command `search_index_update`: command search_index_update missing required key "
       "remove"},
      {"search_index_reconcile", R"({"owner":"args-owner","fingerprints":{"task:1":1}})",
       "invalid args `fingerprints` for command `search_index_reconcile`: invalid type: integer `1`, expected a "
       "string"},
      {"search_index_status", R"({"owner":""})", "SEARCH_INDEX: invalid owner"},
      {"search_index_query", long_query.c_str(), "搜索关键词过长"},
  };
  for (const auto& c : cases) {
    auto r = h.call(c.command, j(c.args));
    EXPECT_FALSE(r->resolved) << c.args;
    EXPECT_EQ(r->value, Json(c.text)) << c.args;
  }
  // The refused update applied nothing, not even its first item.
  EXPECT_EQ(status(h, "args-owner")["known"], 0);
}

TEST(SearchIndexCommands, RepeatedArgumentKeysAreRefused) {
  CommandHarness h;
  // The body goes in as raw text because a Json object holds one value per key: building it first
  // would drop the repeated query before the dispatcher saw it.
  auto r = h.call_text("search_index_query", R"({"owner":"dup-owner","request":{"query":"a","query":"b"}})");
  EXPECT_FALSE(r->resolved);
  EXPECT_EQ(r->value, Json("invalid args `request` for command `search_index_query`: duplicate field `query`"));
}

}  // namespace
}  // namespace zarp::dispatch
