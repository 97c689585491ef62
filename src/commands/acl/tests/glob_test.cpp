/*
 * Pins the glob language that labels, origins and URLs share, with a table of matches and misses
 * and a long text that forces heavy backtracking.
 */
#include "zarp/acl/glob.h"

#include <gtest/gtest.h>

namespace zarp::acl {
namespace {

struct GlobCase {
  const char* pattern;
  const char* text;
  bool match;
};

TEST(GlobTest, MatchesWholeTextWithStarAsAnyRun) {
  // For "a*c" on "abcbc" the star first takes "b", but the "c" at index 2 ends the pattern with
  // text left over. The matcher then widens the star to "bcb" and matches the last "c".
  const GlobCase cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "xmain", false},
      {"main", "", false},
      {"plugin-dev-*", "plugin-dev-", true},
      {"plugin-dev-*", "plugin-dev-abc", true},
      {"plugin-dev-*", "plugin-dev-a/b:c", true},
      {"plugin-dev-*", "plugin-dev", false},
      {"plugin-dev-*", "PLUGIN-DEV-x", false},
      {"plugin-dev-*", "xplugin-dev-a", false},
      {"*", "", true},
      {"*", "anything/at:all", true},
      {"", "", true},
      {"", "a", false},
      {"a*b*c", "abc", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZcd", false},
      {"a*c", "abcbc", true},  // needs backtracking past the first "c"
      {"**", "x", true},
      {"?", "x", false},  // only "*" is special
      {"[ab]", "a", false},
      {"[ab]", "[ab]", true},
      {"http://*", "http://example.com/a?b", true},
      {"http://*", "https://example.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " vs " << c.text;
}

TEST(GlobTest, LongTextsWithManyStarsStayCheap) {
  // A pattern that would take exponential time with naive recursion.
  std::string text(5000, 'a');
  // The text has no "b", so this fails only after the last star has tried the remaining positions;
  // earlier stars are not retried.
  EXPECT_FALSE(glob_match("*a*a*a*a*a*a*a*a*b", text));
  EXPECT_TRUE(label_matches("*a*a*a*a*a*a*a*a*", text));
}

}  // namespace
}  // namespace zarp::acl
