// The in-place edits of Claude Code's settings text.
#include <gtest/gtest.h>

#include "zarp/agent/statusline/usage_bridge.h"

namespace zarp::agent::statusline {
namespace {

TEST(SettingsText, MembersAreFoundWithTheirPositions) {
  // The sample puts closers inside a string, an escaped quote in a name, and white space before a
  // comma and around the whole object.
  std::string text = R"( { "a" : [1, {"x": "]}"}], "b\"c":"v" ,"n":-1.5e3 , "o":{}} )";
  std::optional<ObjectScan> scan = json_object_members(text);
  ASSERT_TRUE(scan);
  ASSERT_EQ(scan->members.size(), 4u);
  EXPECT_EQ(scan->members[0].key, "a");
  EXPECT_EQ(text.substr(scan->members[0].value_start, scan->members[0].value_end - scan->members[0].value_start),
            R"([1, {"x": "]}"}])");
  EXPECT_EQ(scan->members[1].key, "b\"c");
  EXPECT_EQ(text.substr(scan->members[2].value_start, scan->members[2].value_end - scan->members[2].value_start),
            "-1.5e3");
  EXPECT_EQ(text[scan->close], '}');
  // The text ends in `} `, so the brace is the last character but one.
  EXPECT_EQ(scan->close, text.size() - 2);
  // In turn: an array, a missing colon, a string left open, an object left open, and no text at
  // all.
  for (const char* bad : {"[1]", "{\"a\" 1}", "{\"a\": \"open", "{\"a\": 1", ""})
    EXPECT_FALSE(json_object_members(bad)) << bad;
}

TEST(SettingsText, StatusLineSetReplacedAndRemovedLeavingTheRestAsItWas) {
  const Json value = parse_json(R"({"type":"command","command":"x","padding":0})").value();
  // The value is given with "type" first; the sorted rendering puts "command" first and indents
  // the members by four spaces and the closing brace by two.
  const std::string rendered = "{\n    \"command\": \"x\",\n    \"padding\": 0,\n    \"type\": \"command\"\n  }";
  const struct {
    const char* name;
    std::string before;
    std::string set;
    // What removal makes of `before`, not of `set`. The first two cases have no status line, so
    // they show that the text comes back unchanged.
    std::string removed;
  } cases[] = {
      {"empty object", "{}\n", "{\n  \"statusLine\": " + rendered + "\n}\n", "{}\n"},
      {"appended after the last member", "{\n\t\"model\":  \"opus\"\n}",
       "{\n\t\"model\":  \"opus\",\n  \"statusLine\": " + rendered + "\n}", "{\n\t\"model\":  \"opus\"\n}"},
      {"replaced in the middle", "{\"a\":1, \"statusLine\": \"old\" ,\"b\":2}",
       "{\"a\":1, \"statusLine\": " + rendered + " ,\"b\":2}", "{\"a\":1, \"b\":2}"},
      {"replaced at the end", "{\"a\":1,\n  \"statusLine\": null\n}",
       "{\"a\":1,\n  \"statusLine\": " + rendered + "\n}", "{\"a\":1\n}"},
      {"the only member", "{ \"statusLine\": {}  }", "{ \"statusLine\": " + rendered + "  }", "{ }"},
  };
  for (const auto& c : cases) {
    Result<std::string> set = claude_settings_with_status_line(c.before, value);
    ASSERT_TRUE(set.ok()) << c.name;
    EXPECT_EQ(*set, c.set) << c.name;
    // The edits work on bytes, so the result is parsed again to show that commas and braces still
    // fit.
    EXPECT_TRUE(parse_json(*set).ok()) << c.name;
    Result<std::string> removed = claude_settings_without_status_line(c.before);
    ASSERT_TRUE(removed.ok()) << c.name;
    EXPECT_EQ(*removed, c.removed) << c.name;
  }
  // An array is valid JSON, but there is no member to set in it.
  EXPECT_EQ(claude_settings_with_status_line("[]", value).error(), errors::kSettingsNotScannable);
}

// The space needs nothing beyond the surrounding quotes; the quote in `it's` turns into four
// characters.
TEST(SettingsText, SingleQuotesSurviveTheShell) { EXPECT_EQ(shell_single_quote("/a b/it's"), "'/a b/it'\\''s'"); }

}  // namespace
}  // namespace zarp::agent::statusline
