// The settings record and its readers over protocol data and printed model
// lists.
#include "zarp/agent/defs/config_option.h"

#include <gtest/gtest.h>

namespace zarp::agent {
namespace {

// Takes the result's value without a check, so the text passed in must be valid JSON.
Json parse(const std::string& text) { return parse_json(text).value(); }

// Gives the word none for a dropped option, so one string column in a table can hold both
// outcomes. A kept option's form begins with a brace and can't be mistaken for it.
std::string from_acp(const std::string& text) {
  std::optional<ConfigOption> option = config_option_from_acp(parse(text));
  return option ? config_option_json(*option) : "none";
}

// The forms are compared as text, not as parsed JSON, so a change in key order fails here even
// when the data is equal.
TEST(ConfigOption, JsonFormKeepsItsKeyOrder) {
  // The quote in o"1 must come out escaped both as the current value and as an option value, while
  // the non-ASCII name stays as plain UTF-8.
  ConfigOption select = config_option_select_new("model", "Model", "model", "o\"1", {{"o\"1", "One"}, {"o2", "二"}});
  EXPECT_EQ(config_option_json(select),
            R"({"id":"model","name":"Model","category":"model","type":"select","currentValue":"o\"1",)"
            R"("options":[{"value":"o\"1","name":"One"},{"value":"o2","name":"二"}]})");
  // A boolean option has no choices to offer, yet its form still carries an empty options array
  // and an empty category rather than leaving the keys out.
  ConfigOption fast{"fast", "Fast", "", "boolean", Json(true), {}};
  EXPECT_EQ(config_options_json({fast}),
            R"([{"id":"fast","name":"Fast","category":"","type":"boolean","currentValue":true,"options":[]}])");
  EXPECT_EQ(config_options_json({}), "[]");
}

// Runs protocol options through config_option_from_acp and compares the whole JSON form, so a
// wrong id, name, category or option list shows up in one comparison.
TEST(ConfigOption, ProtocolOptionsKeptRenamedOrDropped) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;  // the JSON form, or "none"
  };
  // Exclusion has to come before the category check: approval_mode is dropped although its
  // category is model_config, which is enough to keep the Temperature option further down. Words
  // such as sandbox and permission count in the name as well as the id, in any case. A kept option
  // may also be rewritten: id "m" with category model and the name "Model reasoning" becomes id
  // and name model, but its category turns into thought_level because it is effort-like too.
  const std::vector<Case> cases{
      {"approval setting", R"({"id":"approval_mode","type":"select","currentValue":"a","category":"model_config"})",
       "none"},
      {"sandbox in the name, any case",
       R"({"id":"x","name":"Use SANDBOX","type":"boolean","currentValue":true,)"
       R"("category":"model"})",
       "none"},
      {"autonomy", R"({"id":"autonomy_level","type":"select","currentValue":"a","category":"thought_level"})", "none"},
      {"permission among non-ASCII letters",
       R"({"id":"x","name":"ÜBER PERMISSION","type":"boolean","currentValue":true,"category":"model_config"})", "none"},
      {"effort by category",
       R"({"id":"reasoning_effort","name":"Reasoning","category":"thought_level","type":"select",)"
       R"("currentValue":"high","options":[{"value":"high"}]})",
       R"({"id":"reasoning_effort","name":"Effort","category":"thought_level","type":"select",)"
       R"("currentValue":"high","options":[{"value":"high","name":"high"}]})"},
      {"model without category", R"({"id":"model","name":"Pick","type":"select","currentValue":null})",
       R"({"id":"model","name":"Model","category":"","type":"select","currentValue":null,"options":[]})"},
      {"model by category, also effort-like",
       R"({"id":"m","name":"Model reasoning","category":"model","type":"select","currentValue":"x"})",
       R"({"id":"model","name":"Model","category":"thought_level","type":"select","currentValue":"x","options":[]})"},
      {"thought_level category is not a model by category",
       R"({"id":"depth","name":"Depth","category":"thought_level","type":"select","currentValue":"x"})",
       R"({"id":"depth","name":"Effort","category":"thought_level","type":"select","currentValue":"x","options":[]})"},
      {"fast switch", R"({"id":"fast_mode","name":"Fast mode","type":"boolean","currentValue":false})",
       R"({"id":"fast_mode","name":"Fast","category":"","type":"boolean","currentValue":false,"options":[]})"},
      {"a spaced service tier is not fast-like",
       R"({"id":"tier","name":"Service tier","type":"select","currentValue":"a","category":"x"})", "none"},
      {"service_tier id select", R"({"id":"service_tier","name":"Service tier","type":"select","currentValue":"a"})",
       R"({"id":"service_tier","name":"Service tier","category":"","type":"select","currentValue":"a","options":[]})"},
      {"speed switch without a name", R"({"id":"Speed","type":"boolean","currentValue":1})",
       R"({"id":"Speed","name":"Fast","category":"","type":"boolean","currentValue":1,"options":[]})"},
      {"context", R"({"id":"ctx","name":"Long Context","type":"boolean","currentValue":true})",
       R"({"id":"ctx","name":"Long Context","category":"","type":"boolean","currentValue":true,"options":[]})"},
      {"model_config category",
       R"({"id":"temp","name":"Temperature","category":"model_config","type":"select",)"
       R"("currentValue":"1"})",
       R"({"id":"temp","name":"Temperature","category":"model_config","type":"select","currentValue":"1",)"
       R"("options":[]})"},
      {"mode category even when named model",
       R"({"id":"model","name":"Model mode","category":"mode","type":"select","currentValue":"a"})", "none"},
      {"unrelated setting", R"({"id":"theme","name":"Theme","type":"select","currentValue":"a"})", "none"},
      {"unknown type", R"({"id":"model","type":"text","currentValue":"a"})", "none"},
      {"no current value", R"({"id":"model","type":"select"})", "none"},
      {"id not a text", R"({"id":5,"name":"model","category":"model","type":"select","currentValue":"a"})", "none"},
      {"not an object", R"(["model"])", "none"},
      {"category not a text counts as none",
       R"({"id":"model","category":7,"type":"select","currentValue":"a","options":"x"})",
       R"({"id":"model","name":"Model","category":"","type":"select","currentValue":"a","options":[]})"},
  };
  // The label is printed on a mismatch, since the two JSON texts alone don't say which rule broke.
  for (const Case& c : cases) EXPECT_EQ(from_acp(c.in), c.out) << c.what;
}

// Groups may sit inside groups, and their entries join the one flat list in reading order: a, then
// b and c from the two nested levels, then e. Entries without a text value (the number 5, the bare
// "d", value 6, the one with just a name) are left out. A missing or non-text name falls back to
// the value, so e is named "e", not 7.
TEST(ConfigOption, OptionGroupsAreFlattened) {
  std::optional<ConfigOption> option = config_option_from_acp(parse(R"({
    "id": "model", "type": "select", "currentValue": "a",
    "options": [
      {"value": "a"},
      {"group": "g", "options": [{"value": "b", "name": "B"}, {"options": [{"value": "c"}]}, {"name": "no value"}]},
      5, "d", {"value": 6}, {"value": "e", "name": 7}
    ]})"));
  ASSERT_TRUE(option);
  EXPECT_EQ(option->options, (std::vector<ConfigOptionValue>{{"a", "a"}, {"b", "B"}, {"c", "c"}, {"e", "e"}}));
}

// Both modelId and name must be present as text. The description is ignored, a plain id does not
// stand in for modelId, and a bare string is no entry.
TEST(ConfigOption, ProtocolModelEntries) {
  struct Case {
    const char* in;
    std::optional<ConfigOptionValue> out;
  };
  const std::vector<Case> cases{
      {R"({"modelId":"p/m","name":"M","description":"x"})", ConfigOptionValue{"p/m", "M"}},
      {R"({"modelId":"p/m"})", std::nullopt},
      {R"({"modelId":1,"name":"M"})", std::nullopt},
      {R"({"id":"p/m","name":"M"})", std::nullopt},
      {R"("p/m")", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(model_entry_from_acp(parse(c.in)), c.out) << c.in;
}

TEST(ConfigOption, PrintedModelListLines) {
  // Shared by every line of the loop, because duplicates are found through it: the second, padded
  // "p/m" is trimmed to the same text and then refused.
  std::set<std::string> seen;
  std::vector<std::string> kept;
  // A line counts when it has a provider and a model around a slash. "/x" and "a/" lack one side,
  // and "a b/c" and "a+b/c" have characters not allowed in the provider. The model side may hold
  // further slashes and non-ASCII letters, but no spaces or control characters, including U+00A0,
  // U+3000 and U+0085.
  for (const char* line : {"p/m", "  p/m  ", "Available models:", "", "/x", "a/", "a b/c", "a+b/c", "openai/gpt-5.1",
                           "x/a b", "x/a\u00a0b", "x/a\u3000b", "x/a\x7f", "x/a\u0085b", "Z_9.-/ok/more",
                           "\topenai/gpt-5.1\n", "anthropic/\u6a21\u578b"}) {
    if (auto v = model_line_parse(line, seen)) {
      // A printed line carries nothing but the id, so it serves as the name too.
      EXPECT_EQ(v->value, v->name);
      kept.push_back(v->value);
    }
  }
  EXPECT_EQ(kept, (std::vector<std::string>{"p/m", "openai/gpt-5.1", "Z_9.-/ok/more", "anthropic/\u6a21\u578b"}));
  // Refused lines must leave no trace in the set, so it ends up holding exactly the kept values.
  EXPECT_EQ(seen, (std::set<std::string>{kept.begin(), kept.end()}));
}

TEST(ConfigOption, AcceptedValues) {
  // Its current value is empty and not among its options, which shows that acceptance goes by the
  // option list.
  ConfigOption select = config_option_select_new("effort", "Effort", "thought_level", "", {{"low", "Low"}});
  ConfigOption empty = config_option_select_new("model", "Model", "model", "", {});
  ConfigOption boolean{"fast", "Fast", "model_config", "boolean", Json(false), {}};
  struct Case {
    // Points at the locals above, which outlive the table.
    const ConfigOption* option;
    const char* value;
    bool accepted;
  };
  // A select takes only a text equal to one of its values, case included, so one without options
  // refuses even the empty string it currently holds. A boolean takes true or false, not the text
  // "true" or the number 1.
  for (const Case& c : std::vector<Case>{{&select, R"("low")", true},
                                         {&select, R"("Low")", false},
                                         {&select, R"(true)", false},
                                         {&select, R"(["low"])", false},
                                         {&empty, R"("")", false},
                                         {&boolean, R"(false)", true},
                                         {&boolean, R"("true")", false},
                                         {&boolean, R"(1)", false}})
    EXPECT_EQ(config_option_accepts(*c.option, parse(c.value)), c.accepted) << c.option->id << " " << c.value;
}

}  // namespace
}  // namespace zarp::agent
