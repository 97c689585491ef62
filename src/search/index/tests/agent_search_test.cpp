#include "zarp/search_index/agent_search.h"

#include <gtest/gtest.h>

#include "index_fixture.h"
#include "zarp/search_index/index_commands.h"
#include "zarp/search_index/index_writes.h"
#include "zarp/testing/json.h"

namespace zarp::search_index {
namespace {

using testing::IndexFixture;
using testing::note;
using testing::task;
using testing::wait_committed;

using zarp::test_support::j;

// An index for "alice" whose front end has sent everything it holds.
class AgentSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    items_ = {
        task("plan", "quarterly plan", "", "open", "p1"),
        task("done", "plan retrospective", "", "done", "p1"),
        task("other", "plan for p2", "", std::nullopt, "p2"),
        note("n1", "meeting plan"),
    };
    std::map<std::string, std::string> fingerprints;
    for (const SearchItem& item : items_) fingerprints[item.key] = item.fingerprint;
    ASSERT_TRUE(index_reconcile(*f_.registry, "alice", fingerprints).ok());
    ASSERT_TRUE(index_update(*f_.registry, "alice", items_, {}).ok());
    index_ = find_open_index(*f_.registry, "alice");
    ASSERT_TRUE(wait_committed(*index_));
  }

  std::optional<Json> search(const std::string& args, std::optional<std::string> owner = {}) {
    return search_index_tool_search(*f_.registry, owner, j(args));
  }
  // Stands in for semantic search, which has its own tests.
  void semantic_side(SemanticHooks::QueryFn query) {
    set_semantic_hooks(*f_.registry, SemanticHooks{{}, {}, std::move(query)});
  }

  IndexFixture f_;
  std::vector<SearchItem> items_;
  std::shared_ptr<AccountIndex> index_;
};

TEST_F(AgentSearch, KeywordModeAnswersKeysAndTotal) {
  // Without an owner the active owner (the last to update) is searched.
  auto all = search(R"({"tool":"search_tasks","query":"plan"})");
  ASSERT_TRUE(all);
  EXPECT_EQ((*all)["total"], 3);
  EXPECT_EQ((*all)["keys"].size(), 3u);
  EXPECT_FALSE(all->contains("mode"));

  struct Case {
    std::string args;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {R"({"tool":"search_notes","query":"plan"})", R"({"keys":["note:n1"],"total":1})"},
      {R"({"tool":"search_tasks","query":"plan","projectId":"p1","includeCompleted":false})",
       R"({"keys":["task:plan"],"total":1})"},
      {R"({"tool":"search_tasks","query":"plan","offset":10})", R"({"keys":[],"total":3})"},
  };
  for (const Case& c : cases) {
    auto reply = search(c.args);
    ASSERT_TRUE(reply) << c.args;
    EXPECT_EQ(reply->dump(), c.reply) << c.args;
  }
  // Wrong types count as absent; limit 0 gives one key, the best.
  const Json best = Json::object({{"keys", Json::array({(*all)["keys"][0]})}, {"total", 3}});
  for (const std::string args :
       {R"({"tool":"search_tasks","query":"plan","projectId":7,"includeCompleted":"no","limit":0})",
        R"({"tool":"search_tasks","query":"plan","mode":"keyword","offset":-1,"limit":1})"}) {
    auto reply = search(args);
    ASSERT_TRUE(reply) << args;
    EXPECT_EQ(*reply, best) << args;
  }
}

TEST_F(AgentSearch, AnswersNothingForCallsItCannotServe) {
  const std::vector<std::string> calls = {
      R"({"tool":"search_task","query":"plan"})",
      R"({"tool":"search_tasks"})",
      R"({"tool":"search_tasks","query":5})",
      R"({"query":"plan"})",
      R"(["search_tasks","plan"])",
      R"({"tool":"search_tasks","query":")" + std::string(501, 'p') + R"("})",
  };
  for (const std::string& call : calls) EXPECT_FALSE(search(call)) << call;
  EXPECT_FALSE(search(R"({"tool":"search_tasks","query":"plan"})", "bob"));  // not open
  EXPECT_TRUE(search(R"({"tool":"search_tasks","query":"plan"})", "alice"));
}

TEST_F(AgentSearch, WaitsUntilTheIndexIsComplete) {
  const std::string call = R"({"tool":"search_tasks","query":"plan"})";
  // A new registry over the same folder: fully built, but not reconciled since it opened.
  index_.reset();
  f_.registry = f_.make_registry();
  auto reopened = f_.open("alice");
  set_active_owner(*f_.registry, "alice");
  EXPECT_FALSE(search(call));

  // A reconcile that wants three keys: nothing until an update sent them and
  // the commit covering it was reloaded.
  std::map<std::string, std::string> fingerprints;
  for (const SearchItem& item : items_) fingerprints[item.key] = item.fingerprint;
  fingerprints["task:plan"] = "changed";
  fingerprints["task:x"] = "new";
  fingerprints["task:y"] = "new";
  auto wanted = index_reconcile(*f_.registry, "alice", fingerprints);
  ASSERT_TRUE(wanted.ok());
  ASSERT_EQ(wanted->size(), 3u);
  EXPECT_FALSE(search(call));
  SearchItem changed = task("plan", "quarterly plan v2", "", "open", "p1");
  changed.fingerprint = "changed";
  ASSERT_TRUE(index_update(*f_.registry, "alice", {changed, task("x", "x plan")}, {}).ok());
  EXPECT_FALSE(search(call));  // task:y is still missing
  SearchItem y = task("y", "y plan");
  y.fingerprint = "new";
  ASSERT_TRUE(index_update(*f_.registry, "alice", {y}, {}).ok());
  if (reopened->completed.load() < reopened->requested.load()) {
    EXPECT_FALSE(search(call));  // not committed yet (the commit waits a second)
  }
  ASSERT_TRUE(wait_committed(*reopened));
  auto reply = search(call);
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["total"], 5);
}

TEST_F(AgentSearch, SemanticModesAreUnavailableWithoutTheSemanticSide) {
  for (const std::string mode : {"semantic", "hybrid", "vector"}) {
    auto reply = search(R"({"tool":"search_notes","query":"plan","mode":")" + mode + R"("})");
    ASSERT_TRUE(reply) << mode;
    EXPECT_EQ(reply->dump(), R"({"unavailableMode":")" + mode + R"("})");
  }
  semantic_side([](const std::string&, const std::string&, const std::vector<std::string>&) {
    return std::optional<std::vector<std::string>>();
  });
  auto reply = search(R"({"tool":"search_notes","query":"plan","mode":"semantic"})");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->dump(), R"({"unavailableMode":"semantic"})");
}

// The semantic side answers a fixed ranking here and records what it was asked.
struct FixedRanking {
  std::vector<std::string> keys{};
  std::vector<std::string> prefixes{};
  std::string owner{};
  SemanticHooks::QueryFn side() {
    return [this](const std::string& asked_owner, const std::string&, const std::vector<std::string>& asked_prefixes) {
      owner = asked_owner;
      prefixes = asked_prefixes;
      return std::optional<std::vector<std::string>>(keys);
    };
  }
};

TEST_F(AgentSearch, SemanticRankingIsFilteredByTheIndexDocuments) {
  FixedRanking ranking{.keys = {"task:other", "task:done", "task:missing", "task:plan"}};
  semantic_side(ranking.side());
  auto unfiltered = search(R"({"tool":"search_tasks","query":"plan","mode":"semantic","limit":2})");
  ASSERT_TRUE(unfiltered);
  EXPECT_EQ(unfiltered->dump(), R"({"keys":["task:other","task:done"],"total":4,"mode":"semantic"})");
  EXPECT_EQ(ranking.prefixes, (std::vector<std::string>{"task:"}));
  EXPECT_EQ(ranking.owner, "alice");

  auto by_project = search(R"({"tool":"search_tasks","query":"plan","mode":"semantic","projectId":"p1"})");
  ASSERT_TRUE(by_project);
  EXPECT_EQ(by_project->dump(), R"({"keys":["task:done","task:plan"],"total":2,"mode":"semantic"})");

  auto open_only = search(R"({"tool":"search_tasks","query":"plan","mode":"vector","includeCompleted":false})");
  ASSERT_TRUE(open_only);
  EXPECT_EQ(open_only->dump(), R"({"keys":["task:other","task:plan"],"total":2,"mode":"vector"})");

  search(R"({"tool":"search_notes","query":"plan","mode":"semantic"})");
  EXPECT_EQ(ranking.prefixes, (std::vector<std::string>{"note:", "daily:"}));
}

TEST_F(AgentSearch, HybridFusesKeywordAndSemanticRankings) {
  // Keyword ranking for "quarterly": task:plan only. The semantic ranking puts
  // it third: 1/61 + 1/63 beats the semantic first's 1/61.
  FixedRanking ranking{.keys = {"task:other", "task:done", "task:plan"}};
  semantic_side(ranking.side());
  auto fused = search(R"({"tool":"search_tasks","query":"quarterly","mode":"hybrid"})");
  ASSERT_TRUE(fused);
  EXPECT_EQ(fused->dump(), R"({"keys":["task:plan","task:other","task:done"],"total":3,"mode":"hybrid"})");

  // Equal sums keep the order in which the keys were first met.
  FixedRanking reversed{.keys = {}};
  auto keyword = search(R"({"tool":"search_tasks","query":"plan"})");
  ASSERT_TRUE(keyword);
  for (auto it = (*keyword)["keys"].rbegin(); it != (*keyword)["keys"].rend(); ++it)
    reversed.keys.push_back(it->get<std::string>());
  semantic_side(reversed.side());
  auto tied = search(R"({"tool":"search_tasks","query":"plan","mode":"hybrid","offset":1,"limit":1})");
  ASSERT_TRUE(tied);
  // Three keys in both lists at mirrored ranks: the first and the last tie at
  // 1/61 + 1/63 (the keyword list's first stays ahead), the middle key's 2/62
  // is a little less. The second place is the keyword list's last.
  EXPECT_EQ((*tied)["total"], 3);
  EXPECT_EQ((*tied)["keys"], Json::array({(*keyword)["keys"][2]}));
}

}  // namespace
}  // namespace zarp::search_index
