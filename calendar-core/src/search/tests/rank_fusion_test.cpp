/*
 * Checks fused scores and their order on small hand-worked cases, then on long lists with many
 * repeats. Expected scores come from r, which writes out the 60 instead of using the library's
 * constant, so a change to that constant fails these tests.
 */
#include "zarp/calendar/search/rank_fusion.h"

#include <gtest/gtest.h>

namespace zarp::calendar {
namespace {

using Rankings = std::vector<std::vector<std::string>>;

struct Expected {
  std::string id;
  double score;
};

struct FusionCase {
  const char* name;
  Rankings rankings;
  std::vector<Expected> expected;
};

constexpr double r(int rank) { return 1.0 / (60.0 + rank); }

TEST(RankFusion, ScoresAndOrder) {
  const std::vector<FusionCase> cases = {
      {"no rankings", {}, {}},
      {"only empty rankings", {{}, {}}, {}},
      {"one ranking", {{"a", "b"}}, {{"a", r(1)}, {"b", r(2)}}},
      {"crossed rankings tie, first seen wins", {{"a", "b"}, {"b", "a"}}, {{"a", r(1) + r(2)}, {"b", r(1) + r(2)}}},
      {"repeat uses up its position", {{"a", "a", "b"}}, {{"a", r(1)}, {"b", r(3)}}},
      {"sum beats a single first place", {{"x"}, {"y", "x"}}, {{"x", r(1) + r(2)}, {"y", r(1)}}},
      {"case matters", {{"A", "a"}}, {{"A", r(1)}, {"a", r(2)}}},
      {"empty text is an id", {{"", "z"}, {""}}, {{"", 2 * r(1)}, {"z", r(2)}}},
      // A later ranking's tie must not overtake an earlier first sighting.
      {"tie broken by first sighting across rankings",
       {{"p", "q"}, {"s", "t"}},
       {{"p", r(1)}, {"s", r(1)}, {"q", r(2)}, {"t", r(2)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = fuse_rankings(c.rankings);
    // A wrong size must end the test here, since the loop indexes the expected list by positions
    // of the result.
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].id, c.expected[i].id) << "position " << i;
      // The comparison allows a few units in the last place, as sums of fractions may round
      // differently.
      EXPECT_DOUBLE_EQ(got[i].score, c.expected[i].score) << "position " << i;
    }
  }
}

TEST(RankFusion, LongListsKeepEveryIdOnceAndAreSorted) {
  Rankings rankings(3);
  for (int i = 0; i < 200; ++i) {
    rankings[0].push_back("id" + std::to_string(i));
    rankings[1].push_back("id" + std::to_string(199 - i));
    // Only id0 to id49 occur here. Positions 51 to 200 are repeats and must add nothing.
    rankings[2].push_back("id" + std::to_string(i % 50));  // many repeats
  }
  auto got = fuse_rankings(rankings);
  ASSERT_EQ(got.size(), 200u);
  for (size_t i = 1; i < got.size(); ++i) EXPECT_GE(got[i - 1].score, got[i].score);
  // id0 is first in rankings 0 and 2 and last in ranking 1.
  EXPECT_EQ(got[0].id, "id0");
  // id0 stands at position 1 in two rankings and, since ranking 1 runs backwards, at position 200
  // there.
  EXPECT_DOUBLE_EQ(got[0].score, r(1) + r(200) + r(1));
}

}  // namespace
}  // namespace zarp::calendar
