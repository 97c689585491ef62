/*
 * Runs keyword searches against a real index built afresh for each test. Items go in through
 * apply_index_changes, the fixture waits until they are committed, and run_keyword_query then
 * reads them back as pages of records. The index must be filled before the first search, because
 * the fixture's pointer to it stays null until then. The cases pin down which texts match, how
 * results are filtered, ranked, excerpted and paged, and that stored text comes back unchanged.
 */
#include "zarp/search_index/keyword_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "index_fixture.h"
#include "zarp/search_index/errors.h"
#include "zarp/search_index/grams.h"
#include "zarp/search_index/index_writes.h"

namespace zarp::search_index {
namespace {

using testing::IndexFixture;
using testing::note;
using testing::task;
using testing::wait_committed;

class KeywordQuery : public ::testing::Test {
 protected:
  // Opens the index, writes the items and blocks until they are committed, so that a search made
  // right after sees them all. It returns void because the ASSERT macros can only be used in such
  // a function.
  void index_items(const std::vector<SearchItem>& items) {
    index_ = f_.open();
    ASSERT_TRUE(index_);
    ASSERT_TRUE(apply_index_changes(*index_, items, {}).ok());
    ASSERT_TRUE(wait_committed(*index_));
  }

  // A failed query is recorded as a test failure and turned into an empty page, so callers can go
  // on comparing results without touching the value of a failed Result.
  KeywordPage search(SearchQuery query) {
    auto page = run_keyword_query(*index_, query);
    EXPECT_TRUE(page.ok()) << page.error();
    return page.ok() ? *page : KeywordPage{};
  }

  // Keeps the order of the results, which the ranking tests compare; matching() drops it.
  std::vector<std::string> keys(SearchQuery query) {
    std::vector<std::string> out;
    for (const ResultRecord& r : search(std::move(query)).results) out.push_back(r.key);
    return out;
  }

  // The keys of every match as a set (the page holds all of them).
  std::set<std::string> matching(std::string text) {
    // 50 is the largest page a query gets (a limit of 100 also yields 50), so the comparison of
    // total with the page size below fails if any match was left off the page.
    auto page = search(SearchQuery{.query = std::move(text), .limit = 50});
    EXPECT_EQ(page.total, page.results.size());
    std::set<std::string> out;
    for (const ResultRecord& r : page.results) out.insert(r.key);
    return out;
  }

  // Declared before index_, so it is destroyed after it: the test lets go of its index before the
  // fixture goes away.
  IndexFixture f_;
  std::shared_ptr<AccountIndex> index_;
};

TEST_F(KeywordQuery, WordsMatchAsSubstringsOfTheirClass) {
  index_items({
      task("abcd", "abcd"),
      task("xabc", "prefix xabc"),
      task("ab", "just ab here"),
      task("a-b", "a-b only"),
      task("nihongo", "日本語の本"),
      task("apart", "日本 と 本語"),
      task("zhong", "中国"),
      task("foobar", "foo-bar joined"),
      task("foo_bar", "foo and bar apart"),
      task("mixed", "版本v2发布", "notes"),
      task("upper", "UPPER Case Title"),
      task("korean", "한국어 공부"),
  });
  struct Case {
    std::string query;
    std::set<std::string> keys;
  };
  // Words are joined by "and", in any order and any case: "title UPPER" finds "UPPER Case Title",
  // while "abc 日本語" finds nothing, because no single item holds both. A single CJK character
  // matches anywhere in a text, even inside a mixed run such as 版本v2发布.
  const std::vector<Case> cases = {
      {"abc", {"task:abcd", "task:xabc"}},
      {"ABC", {"task:abcd", "task:xabc"}},
      // Two Latin characters make no gram: every text containing them literally.
      {"ab", {"task:abcd", "task:xabc", "task:ab"}},
      {"日本語", {"task:nihongo"}},  // a phrase of 日本, 本語: not the two apart
      {"日本", {"task:nihongo", "task:apart"}},
      {"中", {"task:zhong"}},
      {"本", {"task:nihongo", "task:apart", "task:mixed"}},
      {"foo-bar", {"task:foobar"}},  // foo and bar anywhere, then foo-bar literally
      {"v2发", {"task:mixed"}},      // a mixed word: its grams, then the word literally
      {"本v2", {"task:mixed"}},
      {"x2", {}},
      {"upper case", {"task:upper"}},
      {"title UPPER", {"task:upper"}},
      {"국어", {"task:korean"}},
      {"abc 日本語", {}},
      {"zzz", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(matching(c.query), c.keys) << c.query;
}

TEST_F(KeywordQuery, RepeatedGramsAndPhrasesOfManyGrams) {
  index_items({task("aaaa", "aaaa"), task("aaa", "aaa"), task("haha", "哈哈哈"), task("ha", "哈哈"),
               task("long", "internationalization")});
  // The word holds the triple aaa twice, at positions 0 and 1, and the title "aaa" holds it once.
  // Checking only that each distinct gram is present would wrongly return both items.
  EXPECT_EQ(matching("aaaa"), (std::set<std::string>{"task:aaaa"}));
  EXPECT_EQ(matching("aaa"), (std::set<std::string>{"task:aaaa", "task:aaa"}));
  // The same with pairs: 哈哈哈 holds 哈哈 twice, which the two-character title does not.
  EXPECT_EQ(matching("哈哈哈"), (std::set<std::string>{"task:haha"}));
  EXPECT_EQ(matching("哈哈"), (std::set<std::string>{"task:haha", "task:ha"}));
  EXPECT_EQ(matching("nationaliza"), (std::set<std::string>{"task:long"}));
  // The first seven triples (nat, ati, tio, ion, ona, nal, ali) all occur in
  // "internationalization"; only lis and ise are missing. A match on most of the grams is
  // therefore not enough.
  EXPECT_EQ(matching("nationalise"), (std::set<std::string>{}));
}

TEST_F(KeywordQuery, QueryLengthIsCountedInCodePoints) {
  index_items({task("1", "anything")});
  struct Case {
    std::string query;
    bool runs;
  };
  // Each of these characters takes three bytes in UTF-8, so the 500 make 1500 bytes. A limit
  // counted in bytes would refuse this query, which has to run.
  std::string five_hundred_cjk;
  for (int i = 0; i < 500; ++i) five_hundred_cjk += "字";
  // The limit is 500 inclusive and applies to the query as given, before any spaces are dropped:
  // "anything" is 8 characters, so 492 spaces make 500 and run, while 493 make 501 and are
  // refused.
  const std::vector<Case> cases = {
      {std::string(500, 'a'), true},
      {std::string(501, 'a'), false},
      {five_hundred_cjk, true},
      {five_hundred_cjk + "字", false},
      {"anything" + std::string(493, ' '), false},  // 501, nearly all spaces
      {"anything" + std::string(492, ' '), true},
  };
  for (const Case& c : cases) {
    auto page = run_keyword_query(*index_, SearchQuery{.query = c.query});
    EXPECT_EQ(page.ok(), c.runs) << c.query.size();
    if (!page.ok()) {
      EXPECT_EQ(page.error(), errors::kQueryTooLong);
    }
  }
}

TEST_F(KeywordQuery, EmptyQueryMatchesEverythingInDocumentOrder) {
  // The ids go in as 3, 1, 2 with the kinds mixed, so neither sorting by id nor sorting by key
  // gives the expected order; only the order of insertion does.
  index_items({task("3", "three"), task("1", "one"), note("2", "two")});
  // A query of nothing but white space counts as empty, and that includes the ideographic space
  // U+3000.
  for (const std::string query : {"", "   ", " \u3000 "}) {
    auto page = search(SearchQuery{.query = query});
    EXPECT_EQ(page.total, 3u);
    ASSERT_EQ(page.results.size(), 3u);
    EXPECT_EQ(page.results[0].key, "task:3");
    EXPECT_EQ(page.results[1].key, "task:1");
    EXPECT_EQ(page.results[2].key, "note:2");
    // With no words to rank by, every record has the same score, so the order comes from the
    // documents alone.
    for (const ResultRecord& r : page.results) EXPECT_EQ(r.score, page.results[0].score);
  }
  // Filters still apply when there are no words to match.
  EXPECT_EQ(keys(SearchQuery{.query = "", .kinds = {"note"}}), (std::vector<std::string>{"note:2"}));
}

TEST_F(KeywordQuery, FiltersOnKindProjectAndCompletion) {
  index_items({
      task("open", "report draft", "", "open", "p1"),
      task("done", "report final", "", "done", "p1"),
      task("nostatus", "report notes", "", std::nullopt, "p2"),
      task("noproject", "report misc", "", "todo"),
      note("n", "report note"),
  });
  struct Case {
    SearchQuery query;
    std::set<std::string> keys;
  };
  // An unset project id means any project, while an empty one selects just the items that have
  // none. Leaving out completed items drops the status "done" and keeps items with no status.
  // Several kinds are alternatives, but kind, project and completion must all hold together: note
  // or task within p2 leaves only task:nostatus.
  const std::vector<Case> cases = {
      {{.query = "report"}, {"task:open", "task:done", "task:nostatus", "task:noproject", "note:n"}},
      {{.query = "report", .include_completed = false}, {"task:open", "task:nostatus", "task:noproject", "note:n"}},
      {{.query = "report", .project_id = "p1"}, {"task:open", "task:done"}},
      {{.query = "report", .project_id = "p1", .include_completed = false}, {"task:open"}},
      {{.query = "report", .project_id = ""}, {"task:noproject", "note:n"}},
      {{.query = "report", .kinds = {"note"}}, {"note:n"}},
      {{.query = "report", .kinds = {"note", "task"}, .project_id = "p2"}, {"task:nostatus"}},
      {{.query = "report", .kinds = {"daily"}}, {}},
      {{.query = "", .project_id = "p:p1"}, {}},  // the project id is a value, not a prefix
      {{.query = "rep", .kinds = {"task"}, .include_completed = false},
       {"task:open", "task:nostatus", "task:noproject"}},
  };
  for (const Case& c : cases) {
    // Five items fit in the default page of 20, so the page and the total must both agree with the
    // expected set.
    auto page = search(c.query);
    std::set<std::string> found;
    for (const ResultRecord& r : page.results) found.insert(r.key);
    EXPECT_EQ(found, c.keys) << c.query.query;
    EXPECT_EQ(page.total, c.keys.size()) << c.query.query;
  }
}

TEST_F(KeywordQuery, TitleMatchesRankAboveBodyMatches) {
  // The body match is written first, so the order of insertion would put it on top; only the
  // ranking can bring the title match ahead.
  index_items({task("body", "unrelated", "the budget is in the body text"), task("title", "budget review", "")});
  EXPECT_EQ(keys(SearchQuery{.query = "budget"}), (std::vector<std::string>{"task:title", "task:body"}));
}

TEST_F(KeywordQuery, RecordsCarryTheStoredFields) {
  SearchItem item = task("1", "Plan\nsecond line", "Body Text", "open", "proj");
  item.updated_at = "2026-05-01T10:00:00Z";
  index_items({item, task("2", "no project plan")});
  auto page = search(SearchQuery{.query = "plan"});
  ASSERT_EQ(page.results.size(), 2u);
  // Both titles contain "plan" and their relative rank is not part of this test, so the records
  // are picked out by key.
  const ResultRecord& r = page.results[0].key == "task:1" ? page.results[0] : page.results[1];
  EXPECT_EQ(r.kind, "task");
  EXPECT_EQ(r.title, "Plan");  // a line feed in the title cuts it; the rest joins the body
  EXPECT_EQ(r.excerpt, "second line\nBody Text");
  EXPECT_EQ(r.status, "open");
  EXPECT_EQ(r.project_id, "proj");
  EXPECT_EQ(r.updated_at, "2026-05-01T10:00:00Z");
  ASSERT_TRUE(r.score);
  EXPECT_GT(*r.score, 0.0);
  const ResultRecord& other = page.results[0].key == "task:1" ? page.results[1] : page.results[0];
  // Project, status and time that were never given read back as empty strings in the record.
  EXPECT_EQ(other.project_id, "");
  EXPECT_EQ(other.status, "");
  EXPECT_EQ(other.updated_at, "");

  const Json json = keyword_page_json(page);
  EXPECT_EQ(json["results"][0].size(), 8u);
  EXPECT_EQ(json["total"], 2);
  EXPECT_EQ(json["offset"], 0);
  // The page already reaches the last match, so there is no next offset and the JSON member is
  // null.
  EXPECT_TRUE(json["nextOffset"].is_null());
}

// A text with nothing to lower-case is stored once (in the lower-cased copy),
// any other in its own case: both read back exactly as given, and so does
// every document read back for the semantic backfill.
TEST_F(KeywordQuery, TitlesAndBodiesReadBackInTheirOwnCase) {
  const std::vector<SearchItem> items = {
      task("lower", "weekly plan", "all in lower case"),
      task("chinese", "周会计划", "讨论下周的项目计划"),
      task("mixed", "Weekly Plan", "Budget Review with ÉMILE"),
      task("longer", "İstanbul plan", "the dotted İ lowers to two code points"),
      task("empty", "plan", ""),
  };
  index_items(items);
  auto page = search(SearchQuery{.query = "plan", .limit = 50});
  std::map<std::string, std::pair<std::string, std::string>> read;
  // A key missing from the page would later read as a pair of empty strings from this map, and so
  // fail the comparison with its title.
  for (const ResultRecord& r : page.results) read[r.key] = {r.title, r.excerpt};
  auto all = read_index_items(*index_);
  ASSERT_TRUE(all.ok()) << all.error();
  std::map<std::string, std::string> texts;
  for (const IndexedItem& item : *all) texts[item.key] = item.text;
  for (const SearchItem& item : items) {
    SCOPED_TRACE(item.key);
    // The Chinese item does not contain "plan", so the search never returns it; its text is
    // checked only through read_index_items below.
    if (item.key != "task:chinese") {
      EXPECT_EQ(read[item.key].first, item.title);
      EXPECT_EQ(read[item.key].second, item.body);
    }
    // The line feed between title and body is there even when the body is empty: task:empty reads
    // back as "plan" and a line feed.
    EXPECT_EQ(texts[item.key], item.title + "\n" + item.body);
  }
}

TEST_F(KeywordQuery, ExcerptWindowsTheBodyAroundTheFirstWord) {
  const std::string hundred(100, '.');
  std::string long_body;
  // Characters of one and three bytes take turns, so an excerpt cut by bytes would differ in
  // length from one cut by code points.
  for (int i = 0; i < 1000; ++i) long_body += i % 2 ? "文" : "x";
  index_items({
      task("at100", "far", hundred + "Needle and more"),
      task("at30", "near", std::string(30, '.') + "needle"),
      task("long", "long", long_body),
      task("cjk", "字", "前面的字很多" + std::string(60, '-') + "目标词"),
  });
  // Takes the excerpt of one given item from the results; an item that was not found is a failure,
  // not an empty excerpt.
  auto excerpt = [&](const std::string& query, const std::string& key) {
    for (const ResultRecord& r : search(SearchQuery{.query = query, .limit = 50}).results)
      if (r.key == key) return r.excerpt;
    ADD_FAILURE() << key;
    return std::string();
  };
  // The window opens 60 code points before the match: the word is at 100, so the excerpt starts at
  // 40 and keeps 60 of the dots.
  EXPECT_EQ(excerpt("needle", "task:at100"), std::string(60, '.') + "Needle and more");
  // With only 30 characters before the match, the window starts at the beginning of the body.
  EXPECT_EQ(excerpt("needle", "task:at30"), std::string(30, '.') + "needle");
  // The word is in the title and not in the body, so the excerpt is simply the start of the body,
  // cut at 240 code points (here 480 bytes).
  const std::string long_excerpt = excerpt("long", "task:long");
  EXPECT_EQ(code_points(long_excerpt).size(), 240u);
  EXPECT_EQ(long_excerpt, long_body.substr(0, long_excerpt.size()));
  // Positions count code points, not bytes: the match sits at code point 66
  // (byte 78), so the excerpt starts after the six CJK characters.
  EXPECT_EQ(excerpt("目标词", "task:cjk"), std::string(60, '-') + "目标词");
}

TEST_F(KeywordQuery, PageSizesAndPagingToTheEnd) {
  std::vector<SearchItem> items;
  for (int i = 0; i < 120; ++i) items.push_back(task(std::to_string(i), "page item " + std::to_string(i), "xy"));
  index_items(items);
  // A limit outside the range is moved to its nearest end and not refused: 0 becomes 1 and 100
  // becomes 50.
  EXPECT_EQ(search(SearchQuery{.query = "item", .limit = 0}).results.size(), 1u);
  EXPECT_EQ(search(SearchQuery{.query = "item", .limit = 100}).results.size(), 50u);
  // An offset past the last match is no error: the page is empty, the total still counts all 120,
  // and there is nothing further.
  auto beyond = search(SearchQuery{.query = "item", .offset = 500});
  EXPECT_TRUE(beyond.results.empty());
  EXPECT_EQ(beyond.total, 120u);
  EXPECT_FALSE(beyond.next_offset);

  // Word queries and literally checked queries page alike to the end.
  for (const std::string query : {"item", "xy", "m 1"}) {
    SCOPED_TRACE(query);
    std::vector<std::string> seen;
    std::optional<std::uint64_t> offset = 0;
    std::uint64_t total = 0;
    int pages = 0;
    while (offset) {
      auto page = search(SearchQuery{.query = query, .offset = *offset, .limit = 7});
      EXPECT_EQ(page.offset, *offset);
      total = page.total;
      for (const ResultRecord& r : page.results) seen.push_back(r.key);
      // A bound against looping for ever if next_offset failed to advance. The longest run needs
      // 18 pages: 17 of 7 make 119, and one more holds the last item.
      ASSERT_LE(++pages, 40);
      offset = page.next_offset;
      if (offset) {
        EXPECT_EQ(*offset, page.offset + page.results.size());
      }
    }
    EXPECT_EQ(seen.size(), total);
    // No key was seen twice; together with the count equal to the total, this shows that the pages
    // neither overlap nor skip a match.
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), seen.size());
  }
  // "m 1": the grams of neither word exist ("m", "1" are short), so both are
  // checked literally: "item" holds m, and the numbers with a 1.
  EXPECT_EQ(search(SearchQuery{.query = "m 1"}).total, 39u);
}

}  // namespace
}  // namespace zarp::search_index
