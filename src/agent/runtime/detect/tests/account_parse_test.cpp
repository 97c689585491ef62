/*
 * Checks the output parsers and the JSON writers on fixed texts, without starting a program. Each
 * test walks a table of inputs and expected values through one function, and most put the input in
 * the failure trace. Expected JSON is compared as whole text, so member order and null handling
 * are part of what is tested.
 */
#include <gtest/gtest.h>

#include "zarp/agent/detect/detection.h"

namespace zarp::agent {
namespace {

using Account = std::optional<AgentAccount>;

// The plan defaults to absent, which keeps the rows without a plan short.
AgentAccount account(std::string method, std::optional<std::string> plan = std::nullopt) {
  return AgentAccount{std::move(method), std::move(plan)};
}

TEST(ClaudeAccountParse, ReadsTheSignInKindAndPlan) {
  struct Case {
    std::string output;
    Account expected;
  };
  // Text that is not JSON gives nothing, but valid JSON that is not an object gives "other". In
  // the last row "false" is a string, not the JSON value, so the method is still read. A plan is
  // kept only if it is a non-empty string, and only for a subscription: the API key row with "max"
  // has none.
  const std::vector<Case> cases = {
      {"not json", std::nullopt},
      {"", std::nullopt},
      {"[1,2]", account("other")},
      {"\"text\"", account("other")},
      {R"({"loggedIn":false,"authMethod":"api_key"})", std::nullopt},
      {R"({"loggedIn":true,"authMethod":"api_key"})", account("api_key")},
      {R"({"authMethod":"api_key","subscriptionType":"max"})", account("api_key")},
      {R"({"loggedIn":true,"authMethod":"claude.ai","subscriptionType":"max"})", account("subscription", "Max")},
      {R"({"authMethod":"claude.ai","subscriptionType":"Pro"})", account("subscription", "Pro")},
      // A first letter whose upper case is two letters becomes both.
      {R"({"authMethod":"claude.ai","subscriptionType":"ßteam"})", account("subscription", "SSteam")},
      {R"({"authMethod":"claude.ai","subscriptionType":"équipe"})", account("subscription", "Équipe")},
      {R"({"authMethod":"claude.ai","subscriptionType":"team max"})", account("subscription", "Team max")},
      {R"({"authMethod":"claude.ai","subscriptionType":""})", account("subscription")},
      {R"({"authMethod":"claude.ai","subscriptionType":3})", account("subscription")},
      {R"({"authMethod":"claude.ai"})", account("subscription")},
      {R"({"loggedIn":true,"authMethod":"oauth_token"})", account("other")},
      {R"({"loggedIn":true})", account("other")},
      {R"({"loggedIn":"false","authMethod":"api_key"})", account("api_key")},
  };
  for (const Case& c : cases) {
    // Names the input in a failure message, since all rows share one expectation line.
    SCOPED_TRACE(c.output);
    EXPECT_EQ(claude_account_parse(c.output), c.expected);
  }
}

TEST(CodexAccountParse, TakesTheFirstLoggedInLineOfBothOutputs) {
  struct Case {
    std::string out;
    std::string err;
    Account expected;
  };
  // Rows with text in `err` show that standard error is searched after standard output: "banner"
  // has no match, so the search goes on to the second text. The last row has both method words but
  // no line with "Logged in", and so gives nothing.
  const std::vector<Case> cases = {
      {"Logged in using ChatGPT\n", "", account("subscription", "ChatGPT")},
      {"", "Logged in using an API key - sk-***", account("api_key")},
      {"Logged in using an API KEY\n", "", account("api_key")},
      {"Logged in using Api Key\n", "", account("api_key")},
      {"Logged in\n", "", account("other")},
      // The first matching line decides, even when a later one says more.
      {"Logged in somehow\nLogged in using ChatGPT\n", "", account("other")},
      {"banner\n", "Logged in using ChatGPT", account("subscription", "ChatGPT")},
      // The phrase is matched with its case: "Not logged in" is not signed in.
      {"Not logged in\n", "", std::nullopt},
      {"logged in using ChatGPT\n", "", std::nullopt},
      {"", "", std::nullopt},
      {"Using ChatGPT\n", "api key\n", std::nullopt},
  };
  for (const Case& c : cases) {
    // Both texts are shown, because either one may hold the deciding line.
    SCOPED_TRACE(c.out + " | " + c.err);
    EXPECT_EQ(codex_account_parse(c.out, c.err), c.expected);
  }
}

TEST(DetectedVersionText, FirstNonEmptyLineTrimmedAndCut) {
  // Both ids must be in the agent table, for the results are dereferenced at once. Antigravity is
  // here because its build label is handled apart.
  const AgentDef& claude = *agent_def_find("claude");
  const AgentDef& antigravity = *agent_def_find("antigravity");
  struct Case {
    const AgentDef* def;
    std::string output;
    std::optional<std::string> expected;
  };
  const std::string hundred(100, 'v');
  std::string wide;
  // Each of these characters takes three bytes in UTF-8, so the cut from 300 to 240 bytes shows
  // that characters are counted, not bytes.
  for (int i = 0; i < 100; ++i) wide += "版";
  std::string wide80;
  for (int i = 0; i < 80; ++i) wide80 += "版";
  // The build label is removed for antigravity only, and before the cut: in the last row 80
  // letters remain, where cutting first would leave 67 after the 13 characters of "Build label: ".
  // A label with nothing behind it is itself the version. For the other agent the label stays in
  // the text.
  const std::vector<Case> cases = {
      {&claude, "2.1.3 (Claude Code)\n", "2.1.3 (Claude Code)"},
      {&claude, "\n  \n\t 1.0.0 \r\nsecond line\n", "1.0.0"},
      {&claude, "\n \n", std::nullopt},
      {&claude, "", std::nullopt},
      {&claude, hundred + "\n", std::string(80, 'v')},
      {&claude, wide, wide80},
      {&claude, "Build label: 1.2.3\n", "Build label: 1.2.3"},
      {&antigravity, "Build label:   1.11.5 \nBuild target: //x\n", "1.11.5"},
      {&antigravity, "Build label:\n", "Build label:"},
      {&antigravity, "antigravity 2.0\n", "antigravity 2.0"},
      {&antigravity, "Build label: " + hundred, std::string(80, 'v')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(detected_version_text(*c.def, c.output), c.expected);
  }
}

TEST(DetectedAgentJson, MembersInOrderWithNullsForWhatIsUnknown) {
  struct Case {
    DetectedAgent agent;
    std::string json;
  };
  // The rows cover a full record, one with a missing version and plan, and one that was not found.
  // The quotes in the second path must come out escaped. An absent value is written as null and
  // not left out, while the stream of a missing agent is an empty string.
  const std::vector<Case> cases = {
      {DetectedAgent{"claude", "Claude Code", true, "/opt/bin/claude", "2.1.3", true, account("subscription", "Max"),
                     "claude-stream-json"},
       R"({"id":"claude","name":"Claude Code","available":true,"path":"/opt/bin/claude","version":"2.1.3",)"
       R"("authenticated":true,"account":{"method":"subscription","plan":"Max"},"stream":"claude-stream-json"})"},
      {DetectedAgent{"codex", "Codex", true, "/b/codex \"q\"", std::nullopt, false, account("api_key"), "codex-json"},
       R"({"id":"codex","name":"Codex","available":true,"path":"/b/codex \"q\"","version":null,)"
       R"("authenticated":false,"account":{"method":"api_key","plan":null},"stream":"codex-json"})"},
      {detected_agent_missing("kimi", "Kimi CLI"),
       R"({"id":"kimi","name":"Kimi CLI","available":false,"path":null,"version":null,"authenticated":null,)"
       R"("account":null,"stream":""})"},
  };
  for (const Case& c : cases) EXPECT_EQ(detected_agent_json(c.agent), c.json);
  EXPECT_EQ(detected_agents_json({}), "[]");
  // The same record twice shows the comma between elements and none after the last.
  EXPECT_EQ(detected_agents_json({cases[2].agent, cases[2].agent}), "[" + cases[2].json + "," + cases[2].json + "]");
}

}  // namespace
}  // namespace zarp::agent
