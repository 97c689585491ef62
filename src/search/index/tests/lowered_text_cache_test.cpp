// The literal check's text cache: texts by document id over pages of ids,
// each kept once, and a bound past which it starts over.
#include "zarp/search_index/lowered_text_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace zarp::search_index {
namespace {

std::optional<std::string> cached(const LoweredTextCache& cache, Xapian::docid id) {
  std::optional<std::string> text;
  cache.check(id, [&](std::string_view t) {
    text = std::string(t);
    return true;
  });
  return text;
}

TEST(LoweredTextCache, KeepsEachTextByItsIdOnAnyPage) {
  LoweredTextCache cache;
  // Ids at the edges of the pages, a far one, and an empty text.
  const std::vector<std::pair<Xapian::docid, std::string>> texts = {
      {1, "first\nbody"}, {4095, "end of the first page"}, {4096, "start of the second"}, {1'000'000, "far"}, {7, ""}};
  for (const auto& [id, text] : texts) cache.put(id, text);
  for (const auto& [id, text] : texts) EXPECT_EQ(cached(cache, id), text) << id;
  for (Xapian::docid absent : {0u, 2u, 4097u, 999'999u, 2'000'000u}) EXPECT_EQ(cached(cache, absent), std::nullopt);

  // An id keeps the text it was given first.
  cache.put(1, "other");
  EXPECT_EQ(cached(cache, 1), "first\nbody");
  // The check sees the text.
  EXPECT_EQ(cache.check(4096, [](std::string_view t) { return t.starts_with("start"); }), true);
  EXPECT_EQ(cache.check(4096, [](std::string_view t) { return t.empty(); }), false);

  cache.clear();
  EXPECT_EQ(cache.bytes(), 0u);
  EXPECT_EQ(cached(cache, 4095), std::nullopt);
}

TEST(LoweredTextCache, StartsOverPastItsBound) {
  // Room for one page and a few texts of ten bytes.
  LoweredTextCache probe;
  probe.put(1, std::string(10, 'a'));
  const std::size_t page_and_one = probe.bytes();
  LoweredTextCache cache(page_and_one + 25);
  cache.put(1, std::string(10, 'a'));
  cache.put(2, std::string(10, 'b'));
  cache.put(3, std::string(10, 'c'));
  EXPECT_EQ(cache.bytes(), page_and_one + 20);
  EXPECT_TRUE(cached(cache, 1).has_value());
  // The fourth text passes the bound: everything before it goes.
  cache.put(4, std::string(10, 'd'));
  EXPECT_EQ(cached(cache, 1), std::nullopt);
  EXPECT_EQ(cached(cache, 3), std::nullopt);
  EXPECT_EQ(cached(cache, 4), std::string(10, 'd'));
  EXPECT_EQ(cache.bytes(), page_and_one);
  // A text on another page counts that page too.
  cache.put(5000, "x");
  EXPECT_EQ(cached(cache, 4), std::nullopt);
  EXPECT_EQ(cached(cache, 5000), "x");
}

}  // namespace
}  // namespace zarp::search_index
