// The grams an item's document posts, each once with the number of times it
// occurs: the title's under XT, title and body under XA, lower-cased.
#include "document_form.h"

#include <gtest/gtest.h>

#include <map>

#include "index_fixture.h"

namespace zarp::search_index {
namespace {

using testing::task;

// The document's gram terms (XT and XA) with their within-document counts.
std::map<std::string, Xapian::termcount> gram_counts(const Xapian::Document& doc) {
  std::map<std::string, Xapian::termcount> counts;
  for (auto term = doc.termlist_begin(); term != doc.termlist_end(); ++term) {
    const std::string name = *term;
    if (name.starts_with("XT") || name.starts_with("XA")) counts[name] = term.get_wdf();
  }
  return counts;
}

TEST(DocumentForm, PostsEachGramOnceWithItsCount) {
  struct Case {
    std::string title;
    std::string body;
    std::map<std::string, Xapian::termcount> grams;
  };
  const std::vector<Case> cases = {
      {"Abc", "abcd ABC", {{"XTabc", 1}, {"XAabc", 3}, {"XAbcd", 1}}},
      {"会议",
       "会议会",
       {{"XT会", 1}, {"XT会议", 1}, {"XT议", 1}, {"XA会", 3}, {"XA会议", 2}, {"XA议", 2}, {"XA议会", 1}}},
      // Four bytes a code point: CJK extension B, a pair of ten bytes with the prefix.
      {"",
       "\U00020000\U00020001\U00020000",
       {{"XA\U00020000", 2}, {"XA\U00020001", 1}, {"XA\U00020000\U00020001", 1}, {"XA\U00020001\U00020000", 1}}},
      // Three word characters of four bytes: the longest gram term, fourteen bytes.
      {"\U0001D400\U0001D401\U0001D402",
       "",
       {{"XT\U0001D400\U0001D401\U0001D402", 1}, {"XA\U0001D400\U0001D401\U0001D402", 1}}},
      {"Été", "ÉTÉ été", {{"XTété", 1}, {"XAété", 3}}},
      {"ab", "- ab -", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title + " / " + c.body);
    EXPECT_EQ(gram_counts(detail::document_of(task("1", c.title, c.body))), c.grams);
  }
}

}  // namespace
}  // namespace zarp::search_index
