// The id index over a JSON list, and its build-once slot.
#include "zarp/agent/folders/id_index.h"

#include <gtest/gtest.h>

#include <thread>

namespace zarp::agent::folders {
namespace {

std::vector<Json> list_of(const char* text) { return parse_json(text).value().get<std::vector<Json>>(); }

TEST(IdIndex, Cases) {
  struct Case {
    const char* list;
    std::vector<std::pair<std::string, std::optional<uint64_t>>> lookups;
  };
  const Case cases[] = {
      {"[]", {{"", std::nullopt}, {"a", std::nullopt}}},
      // A value without an id still takes its place.
      {R"([{"id":"a"},{"title":"x"},{"id":"b"}])", {{"a", 0}, {"b", 2}, {"title", std::nullopt}}},
      // The last record with an id wins.
      {R"([{"id":"a","n":1},{"id":"a","n":2}])", {{"a", 1}}},
      {R"([{"id":1},{"id":null},"a",["a"],{"id":true},{"id":{"id":"a"}},{"id":["a"]},{"id":"a"}])",
       {{"a", 7}, {"1", std::nullopt}, {"null", std::nullopt}, {"true", std::nullopt}}},
      // Keys are exact bytes.
      {R"([{"id":""},{"id":"A"},{"id":" a "},{"id":"a"},{"id":"任务:1"}])",
       {{"", 0}, {"A", 1}, {" a ", 2}, {"a", 3}, {"任务:1", 4}, {"task:a", std::nullopt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    IdPositionIndex index = build_id_position_index(list_of(c.list));
    for (const auto& [id, position] : c.lookups) EXPECT_EQ(index.find(id), position) << id;
  }
  EXPECT_EQ(build_id_position_index({}).size(), 0u);
}

TEST(IdIndex, SlotBuildsOnceAndKeepsItsIndex) {
  IdIndexSlot slot;
  std::vector<Json> first = list_of(R"([{"id":"a"},{"id":"b"}])");
  const IdPositionIndex& built = slot.get(first);
  EXPECT_EQ(built.find("b"), 1u);
  // Later callers get the same index; the list they pass is not read.
  std::vector<Json> other = list_of(R"([{"id":"b"},{"id":"c"}])");
  EXPECT_EQ(&slot.get(other), &built);
  EXPECT_EQ(slot.get(other).find("b"), 1u);
  EXPECT_EQ(slot.get(other).find("c"), std::nullopt);
}

TEST(IdIndex, ConcurrentFirstUsersShareOneIndex) {
  std::vector<Json> list;
  for (int i = 0; i < 20000; ++i) list.push_back(Json{{"id", "r" + std::to_string(i)}});
  IdIndexSlot slot;
  std::vector<const IdPositionIndex*> seen(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t) threads.emplace_back([&, t] { seen[t] = &slot.get(list); });
  for (std::thread& t : threads) t.join();
  for (const IdPositionIndex* index : seen) {
    ASSERT_EQ(index, seen[0]);
    EXPECT_EQ(index->find("r19999"), 19999u);
  }
}

}  // namespace
}  // namespace zarp::agent::folders
