#include "zarp/calendar/text/regex.h"

#include <gtest/gtest.h>

namespace zarp::calendar {
namespace {

Regex re(std::string_view pattern) {
  auto compiled = Regex::compile(pattern);
  EXPECT_TRUE(compiled.ok()) << pattern;
  return std::move(compiled).value();
}

TEST(Regex, UnicodeClassesAndLeftmostFirstAlternation) {
  struct Case {
    const char* pattern;
    const char* subject;
    const char* whole;  // nullptr: no match
    const char* group1;
  };
  const Case cases[] = {
      // \s is Unicode white space (ideographic space, no-break space).
      {R"(a\s+b)", "a\u3000\u00a0b", "a\u3000\u00a0b", nullptr},
      {R"(\s)", "x\u200by", nullptr, nullptr},  // zero width space is no white space
      // The first alternative that matches at the leftmost position wins.
      {"会|会议", "开会议", "会", nullptr},
      {"会议|会", "开会议", "会议", nullptr},
      {"会|分享会", "分享会", "分享会", nullptr},  // the leftmost position comes first
      // Lazy repetition, and "." does not cross a line feed.
      {"[「“\"](.+?)[」”\"]", "「季度」复盘」", "「季度」", "季度"},
      {"「(.+?)」", "「a\nb」", nullptr, nullptr},
      // Case folding and an ASCII word boundary written as a look-ahead.
      {R"((?i)([0-9]+)\s*h(?![A-Za-z0-9_]))", "2H 写", "2H", "2"},
      {R"((?i)([0-9]+)\s*h(?![A-Za-z0-9_]))", "2hours", nullptr, nullptr},
      {R"((?i)([0-9]+)\s*h(?![A-Za-z0-9_]))", "2h中文", "2h", "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern + std::string(" on ") + c.subject);
    auto match = re(c.pattern).find(c.subject);
    if (c.whole == nullptr) {
      EXPECT_FALSE(match.has_value());
      continue;
    }
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->whole.of(c.subject), c.whole);
    if (c.group1) {
      ASSERT_TRUE(match->groups.at(0).has_value());
      EXPECT_EQ(match->groups[0]->of(c.subject), c.group1);
    }
  }
}

TEST(Regex, FindAllAndReplaceAll) {
  const Regex separators = re("[，,；;。]");
  const std::string text = "一，二;三。";
  auto all = separators.find_all(text);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1].whole.of(text), ";");
  EXPECT_EQ(separators.replace_all(text, " "), "一 二 三 ");
  EXPECT_EQ(re("的|了").replace_all("好的了吗", ""), "好吗");
  // Empty matches move on by one character, never splitting a UTF-8 sequence.
  EXPECT_EQ(re("x*").replace_all("中x文", "-"), "-中--文-");
}

TEST(Regex, UnsetGroupsAndBadInput) {
  auto match = re("(a)|(b)").find("b");
  ASSERT_TRUE(match.has_value());
  ASSERT_EQ(match->groups.size(), 2u);
  EXPECT_FALSE(match->groups[0].has_value());
  EXPECT_EQ(match->groups[1]->of("b"), "b");
  EXPECT_FALSE(Regex::compile("(unclosed").ok());
  EXPECT_FALSE(re("a").find("a\xff").has_value());  // invalid UTF-8 never matches
}

}  // namespace
}  // namespace zarp::calendar
