/*
 * Checks how JSON arguments become SearchItem and SearchQuery values. Each text is parsed together
 * with a record of its repeated members, then passed to the reader under test, which returns the
 * value or an error whose wording is part of what is checked. Both types can be written as an
 * object with named members or as an array in fixed order.
 */
#include "zarp/search_index/search_item.h"

#include <gtest/gtest.h>

#include "zarp/base/json_repeats.h"

namespace zarp::search_index {
namespace {

// Reads the text with the strict rules a command's arguments get.
template <typename T>
Result<T> read_text(std::string_view text, Result<T> (*reader)(const Json&)) {
  JsonRepeats repeats;
  Json value = parse_json(text, repeats).value();
  // The scope has to be alive while the reader runs: it gives the reader the repeats noted during
  // parsing, by which a second "key" is refused.
  JsonRepeatsScope scope(repeats);
  return reader(value);
}

TEST(SearchItemForm, ObjectAndArrayFormsReadAlike) {
  // The unknown member "other" is passed over in the object form, whereas the array form refuses
  // extra elements.
  auto object = read_text<SearchItem>(
      R"({"key":"task:1","kind":"task","id":"1","title":"T","body":"B","status":"done","projectId":"p1",)"
      R"("updatedAt":"2026-01-02","fingerprint":"f","other":[1,2]})",
      search_item_from_value);
  auto array =
      read_text<SearchItem>(R"(["task:1","task","1","T","B","done","p1","2026-01-02","f"])", search_item_from_value);
  for (const auto* item : {&object, &array}) {
    ASSERT_TRUE(item->ok()) << item->error();
    const SearchItem& i = item->value();
    EXPECT_EQ(i.key, "task:1");
    EXPECT_EQ(i.kind, "task");
    EXPECT_EQ(i.title, "T");
    EXPECT_EQ(i.body, "B");
    EXPECT_EQ(i.status, "done");
    EXPECT_EQ(i.project_id, "p1");
    EXPECT_EQ(i.updated_at, "2026-01-02");
    EXPECT_EQ(i.fingerprint, "f");
  }
  // Optional members may be left out or null.
  auto bare = read_text<SearchItem>(R"({"key":"k","kind":"note","id":"i","fingerprint":"f","status":null})",
                                    search_item_from_value);
  ASSERT_TRUE(bare.ok()) << bare.error();
  EXPECT_EQ(bare->title, "");
  EXPECT_EQ(bare->body, "");
  // Status and project stay unset when null or left out, unlike title and body, which become empty
  // strings.
  EXPECT_FALSE(bare->status);
  EXPECT_FALSE(bare->project_id);
}

TEST(SearchItemForm, RefusesWhatTheRulesRefuse) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // A title may be left out but may not be null, as it has a default and is not optional. The
  // array form needs all nine elements: two are too few, ten too many.
  const std::vector<Case> cases = {
      {R"({"key":"k","kind":"task","id":"1"})", "missing field `fingerprint`"},
      {R"({"key":"k","key":"k2","kind":"task","id":"1","fingerprint":"f"})", "duplicate field `key`"},
      {R"({"key":1,"kind":"task","id":"1","fingerprint":"f"})", "invalid type: integer `1`, expected a string"},
      {R"({"key":"k","kind":"task","id":"1","title":null,"fingerprint":"f"})", "invalid type: null, expected a string"},
      {R"(["k","task"])", "invalid length 2, expected struct SearchItem with 9 elements"},
      {R"(["k","task","1","","",null,null,null,"f","extra"])", "invalid length 10, expected fewer elements in array"},
      {R"("k")", "invalid type: string \"k\", expected struct SearchItem"},
  };
  for (const Case& c : cases) {
    auto item = read_text<SearchItem>(c.text, search_item_from_value);
    ASSERT_FALSE(item.ok()) << c.text;
    EXPECT_EQ(item.error(), c.error) << c.text;
  }
}

TEST(SearchQueryForm, DefaultsAndLimits) {
  auto minimal = read_text<SearchQuery>(R"({"query":"abc"})", search_query_from_value);
  ASSERT_TRUE(minimal.ok()) << minimal.error();
  EXPECT_EQ(minimal->query, "abc");
  EXPECT_TRUE(minimal->kinds.empty());
  EXPECT_FALSE(minimal->project_id);
  EXPECT_TRUE(minimal->include_completed);
  EXPECT_EQ(minimal->offset, 0u);
  EXPECT_EQ(minimal->limit, 20u);

  auto array = read_text<SearchQuery>(R"(["x",["task","note"],"",false,5,7])", search_query_from_value);
  ASSERT_TRUE(array.ok()) << array.error();
  EXPECT_EQ(array->kinds, (std::vector<std::string>{"task", "note"}));
  // An empty project id is kept as a value and not read as unset; in a query it selects the items
  // without a project.
  EXPECT_EQ(array->project_id, "");
  EXPECT_FALSE(array->include_completed);
  EXPECT_EQ(array->offset, 5u);
  EXPECT_EQ(array->limit, 7u);

  // In turn: no query, a fractional limit, a negative offset, a bare string where a list is
  // needed, and text in place of a boolean. None of these is converted or replaced by a default.
  for (std::string_view bad : {R"({"kinds":[]})", R"({"query":"a","limit":7.5})", R"({"query":"a","offset":-1})",
                               R"({"query":"a","kinds":"task"})", R"({"query":"a","includeCompleted":"no"})"})
    EXPECT_FALSE(read_text<SearchQuery>(bad, search_query_from_value).ok()) << bad;
}

}  // namespace
}  // namespace zarp::search_index
