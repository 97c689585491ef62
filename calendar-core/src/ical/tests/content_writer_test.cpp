#include "zarp/calendar/ical/content_writer.h"

#include <gtest/gtest.h>

#include "zarp/calendar/ical/content_lines.h"
#include "zarp/calendar/ical/text_util.h"

namespace zarp::calendar {
namespace {

// Physical lines of joined text, CR LF removed; fails the test on a bare LF.
std::vector<std::string> physical_lines(const std::string& text) {
  std::vector<std::string> out;
  for (auto piece : split_on(text, "\r\n")) out.emplace_back(piece);
  EXPECT_EQ(out.back(), "") << "text must end with CR LF";
  out.pop_back();
  for (const auto& line : out) EXPECT_EQ(line.find('\n'), std::string::npos);
  return out;
}

bool utf8_boundary_ok(const std::string& line) {
  // A physical line never starts (after the fold space) or ends inside a sequence.
  if (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0xC0) return false;
  size_t first = line.starts_with(' ') ? 1 : 0;
  return first >= line.size() || (static_cast<unsigned char>(line[first]) & 0xC0) != 0x80;
}

TEST(IcsJoinLines, FoldsAt75OctetsWithoutSplittingCharacters) {
  struct Case {
    std::string name;
    std::string line;
  };
  std::string cjk;
  for (int i = 0; i < 60; ++i) cjk += "周";  // 3 octets each
  std::string emoji;
  for (int i = 0; i < 40; ++i) emoji += "\xF0\x9F\x98\x80";  // 4 octets each
  std::string mixed = "SUMMARY:a";
  for (int i = 0; i < 50; ++i) mixed += "é周";
  const Case cases[] = {
      {"ascii", "DESCRIPTION:" + std::string(200, 'x')},
      {"cjk", "SUMMARY:" + cjk},
      {"emoji", "SUMMARY:" + emoji},
      {"mixed", mixed},
      {"exactly75", std::string(75, 'y')},
      {"76", std::string(76, 'z')},
  };
  for (const auto& c : cases) {
    std::string joined = ics_join_lines({c.line});
    auto lines = physical_lines(joined);
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_LE(lines[i].size(), kIcsLineOctets) << c.name << " line " << i;
      EXPECT_TRUE(utf8_boundary_ok(lines[i])) << c.name << " line " << i;
      if (i > 0) {
        EXPECT_TRUE(lines[i].starts_with(' ')) << c.name;
      }
    }
    // Folding is lossless: unfolding gives the line back.
    EXPECT_EQ(ics_unfold_lines(joined), c.line + "\n") << c.name;
  }
  EXPECT_EQ(physical_lines(ics_join_lines({std::string(75, 'y')})).size(), 1u);
  auto ascii = physical_lines(ics_join_lines({"DESCRIPTION:" + std::string(200, 'x')}));
  ASSERT_EQ(ascii.size(), 3u);
  EXPECT_EQ(ascii[0].size(), 75u);
  EXPECT_EQ(ascii[1].size(), 75u);
  // A CJK fold leaves room unused rather than cutting: 8 + 22*3 = 74, then a new line.
  auto cjk_lines = physical_lines(ics_join_lines({"SUMMARY:" + cjk}));
  EXPECT_EQ(cjk_lines[0].size(), 74u);
  EXPECT_EQ(cjk_lines[1].size(), 1u + 24u * 3u);
}

TEST(IcsJoinLines, EveryLineEndsWithCrLf) {
  EXPECT_EQ(ics_join_lines({"A:1", "", "B:2"}), "A:1\r\n\r\nB:2\r\n");
  EXPECT_EQ(ics_join_lines({}), "");
}

TEST(IcsEscapeText, SpecialCharacters) {
  EXPECT_EQ(ics_escape_text("a,b;c\\d\r\ne\nf"), "a\\,b\\;c\\\\d\\ne\\nf");
  EXPECT_EQ(ics_escape_text("no change 中文"), "no change 中文");
  // What is escaped reads back through the unescaper as it was (CR aside).
  const std::string samples[] = {"x\\n", "a\\,b", ",,;;", "\\\\", "line\nnext"};
  for (const auto& s : samples) EXPECT_EQ(ics_unescape_text(ics_escape_text(s)), s) << s;
}

TEST(HasLineBreakingControl, FlagsControlsButNotTabOrUtf8) {
  EXPECT_TRUE(has_line_breaking_control("a\rb"));
  EXPECT_TRUE(has_line_breaking_control("a\nb"));
  EXPECT_TRUE(has_line_breaking_control(std::string("a\0b", 3)));
  EXPECT_TRUE(has_line_breaking_control("a\x7f"));
  EXPECT_FALSE(has_line_breaking_control("a\tb"));
  EXPECT_FALSE(has_line_breaking_control("中文 é"));
}

}  // namespace
}  // namespace zarp::calendar

namespace zarp::calendar {
namespace {

TEST(TextUtil, ReplaceAllIsLeftToRightAndNonOverlapping) {
  EXPECT_EQ(replace_all("no pattern here", "@@", "[fixed]"), "no pattern here");
  EXPECT_EQ(replace_all("a@@@@b", "@@", "[fixed]"), "a[fixed][fixed]b");
  EXPECT_EQ(replace_all("aaa", "aa", "[fixed]"), "[fixed]a");
}

}  // namespace
}  // namespace zarp::calendar
