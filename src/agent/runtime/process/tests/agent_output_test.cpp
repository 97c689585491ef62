#include "zarp/agent/process/agent_output.h"

#include <gtest/gtest.h>

#include <set>

#include "zarp/base/utf8.h"
#include "zarp/base/wall_clock.h"

namespace zarp::agent {
namespace {

TEST(AgentOutputJsonExtract, FindsTheMessage) {
  struct Case {
    std::string name;
    std::string text;
    std::string expected;
  };
  // Six levels: the top object and five "error" members below it; the
  // string at the sixth level is still read, one level more is not.
  const std::string six_levels = R"({"error":{"error":{"error":{"error":{"error":"deep"}}}}})";
  const std::string seven_levels = R"({"error":{"error":{"error":{"error":{"error":{"message":"deep"}}}}}})";
  const std::vector<Case> cases = {
      {"nested error object", R"({"error":{"message":"quota"}})", "quota"},
      {"word before a JSON object", R"(Error: {"detail":"bad model"})", "bad model"},
      {"no JSON is trimmed", "  plain failure \n", "plain failure"},
      {"message before detail and error", R"({"error":"e","detail":"d","message":"m"})", "m"},
      {"a member yielding nothing gives way to the next", R"({"message":42,"detail":"d"})", "d"},
      {"six levels are searched", six_levels, "deep"},
      {"seven levels are not", seven_levels, seven_levels},
      // A JSON string inside the value is cleaned again; the whole text
      // being one JSON string is not looked into.
      {"a member holding a JSON string with a JSON object", R"({"error":"{\"message\":\"wrapped\"}"})", "wrapped"},
      {"a member holding JSON text behind a word", R"({"detail":"HTTP 429 {\"error\":\"slow down\"}"})", "slow down"},
      {"a whole text that is one JSON string", R"("{\"message\":\"inner\"}")", R"("{\"message\":\"inner\"}")"},
      {"the first line with a message wins", "starting\r\nwarn {\"x\":1}\r\nfatal {\"message\":\"late\"}\n", "late"},
      {"a bare JSON string stays as it is", R"("just text")", R"("just text")"},
      {"JSON without a message member", R"({"code":5})", R"({"code":5})"},
      {"an array is no message", R"(["message"])", R"(["message"])"},
      {"broken JSON after a brace", "oops {not json", "oops {not json"},
  };
  for (const Case& c : cases) EXPECT_EQ(agent_output_json_extract(c.text), c.expected) << c.name;
}

TEST(TextCut, CountsCharactersAfterTrimming) {
  std::string chinese;
  for (int i = 0; i < 1000; ++i) chinese += "\xE4\xB8\xAD";
  std::string last = text_cut_last(chinese, 800);
  EXPECT_EQ(last.size(), 800u * 3);
  EXPECT_TRUE(is_valid_utf8(last));
  struct Case {
    std::string text;
    std::size_t count;
    std::string first;
    std::string last;
  };
  for (const Case& c : {Case{"  abcdef \n", 3, "abc", "def"}, Case{"ab", 5, "ab", "ab"},
                        Case{"a\xC3\xA9z", 2, "a\xC3\xA9", "\xC3\xA9z"}, Case{" x ", 0, "", ""}}) {
    EXPECT_EQ(text_cut_first(c.text, c.count), c.first) << c.text;
    EXPECT_EQ(text_cut_last(c.text, c.count), c.last) << c.text;
  }
}

TEST(TempName, IsTimeAndRandomInLowerHex) {
  std::int64_t before = unix_time_ms();
  std::string name = temp_name_new();
  std::int64_t after = unix_time_ms();
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
  // The time comes first; its hexadecimal form has a fixed length here.
  std::size_t time_digits = 0;
  for (std::int64_t v = after; v != 0; v >>= 4) ++time_digits;
  std::int64_t time = std::stoll(name.substr(0, time_digits), nullptr, 16);
  EXPECT_GE(time, before);
  EXPECT_LE(time, after);
  EXPECT_LE(name.size(), time_digits + 8);
  EXPECT_NE(name.substr(time_digits, 1), "0") << "no leading zero in the random part";
  std::set<std::string> names;
  for (int i = 0; i < 100; ++i) names.insert(temp_name_new());
  EXPECT_EQ(names.size(), 100u) << "names made in the same millisecond differ";
}

}  // namespace
}  // namespace zarp::agent
