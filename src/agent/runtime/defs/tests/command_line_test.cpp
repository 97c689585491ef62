// The argument lists agents are started with, compared whole, built in the
// order the run preparation builds them: the list, then the approval
// adjustments by agent.
#include "zarp/agent/defs/command_line.h"

#include <gtest/gtest.h>

namespace zarp::agent {
namespace {

using Args = std::vector<std::string>;

// Filled by position in the cases below, so the order of the fields matters. Empty braces mean an
// absent value, while "" is a model that is present but empty; both forms are used to show that
// neither adds a model argument.
struct Turn {
  std::string agent;
  std::optional<std::string> resume;
  std::optional<std::string> mcp_config;
  std::optional<McpServeEntry> entry;
  std::optional<std::string> model;
  std::string mode = "agent";
  std::string approval = "auto";
};

// agent_command_args is not told the approval, so the agent's adjustment has to follow it. Codex
// is adjusted for every approval, the other three only for full, and the remaining agents not at
// all.
AgentInvocation build(const Turn& t) {
  AgentInvocation inv = agent_command_args(*agent_def_find(t.agent), t.resume, t.mcp_config, t.entry, t.model, t.mode);
  if (t.agent == "codex") codex_approval_args(inv.args, t.approval);
  if (t.agent == "cursor" && t.approval == "full") cursor_full_access_args(inv.args);
  if ((t.agent == "codebuddy" || t.agent == "claude") && t.approval == "full") bypass_permissions_args(inv.args);
  return inv;
}

Args concat(std::initializer_list<Args> parts) {
  Args out;
  for (const Args& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One unbroken run in each Claude case, after -p and a possible --resume and before the options
// that depend on the turn.
const Args kStreamFlags{"--input-format",     "stream-json", "--output-format",
                        "stream-json",        "--verbose",   "--include-partial-messages",
                        "--strict-mcp-config"};
// Expected for Claude in agent mode: four reading tools and the four that propose changes. The
// text is compared whole, so the order counts as well.
const std::string kAgentTools =
    "mcp__zarpcalendar__read_schedule,mcp__zarpcalendar__search_notes,mcp__zarpcalendar__read_note,"
    "mcp__zarpcalendar__read_focus,mcp__zarpcalendar__propose_blocks,mcp__zarpcalendar__update_blocks,"
    "mcp__zarpcalendar__delete_blocks,mcp__zarpcalendar__propose_workspace";
// Expected in plan mode. It has no proposing tool but adds search_tasks and read_task, so it is
// not just a shorter kAgentTools.
const std::string kReadTools =
    "mcp__zarpcalendar__read_schedule,mcp__zarpcalendar__search_notes,mcp__zarpcalendar__read_note,"
    "mcp__zarpcalendar__read_focus,mcp__zarpcalendar__search_tasks,mcp__zarpcalendar__read_task";

// The sandbox pair must stay first, because the full access case drops the first two elements and
// puts its own sandbox value in their place.
const Args kCodexOverrides{"-c", R"(sandbox_mode="read-only")",    "-c", R"(approval_policy="never")",
                           "-c", "features.plugins=false",         "-c", "skills.include_instructions=false",
                           "-c", "features.image_generation=false"};
// The values reappear in codex_mcp: the command, then the files given as --snapshot and --out,
// then the mode.
const McpServeEntry kEntry{"/opt/zarp/zarp-calendar", "/run/r1/snapshot.json", "/run/r1/proposals.jsonl", "agent"};

// Builds the overrides that describe the calendar server to Codex. args_tail goes in just before
// the closing bracket of the args list and so must bring its own leading comma, as in ,
// "--approval-mode", "auto".
Args codex_mcp(const std::string& mode, const std::string& args_tail) {
  Args out{"-c",
           R"(mcp_servers.zarpcalendar.command="/opt/zarp/zarp-calendar")",
           "-c",
           R"(mcp_servers.zarpcalendar.args=["mcp-serve", "--snapshot", "/run/r1/snapshot.json", "--out", )"
           R"("/run/r1/proposals.jsonl", "--mode", ")" +
               mode + "\"" + args_tail + "]",
           "-c",
           "mcp_servers.zarpcalendar.required=true"};
  std::vector<std::string> tools{"read_schedule", "search_notes", "read_note",
                                 "read_focus",    "search_tasks", "read_task"};
  // Only agent mode gets the proposing tools, which makes ten names instead of six.
  if (mode == "agent")
    tools.insert(tools.end(), {"propose_blocks", "update_blocks", "delete_blocks", "propose_workspace"});
  std::string enabled;
  // The inner brackets are needed: they make a std::string first, where joining from the left
  // would try to add two character pointers. The first name gets no comma, giving "read_schedule",
  // "search_notes" and so on.
  for (const auto& t : tools) enabled += (enabled.empty() ? "" : ", ") + ("\"" + t + "\"");
  out.insert(out.end(), {"-c", "mcp_servers.zarpcalendar.enabled_tools=[" + enabled + "]"});
  // One approval override per tool, so agent mode adds twenty arguments here and the other modes
  // twelve.
  for (const auto& t : tools)
    out.insert(out.end(), {"-c", "mcp_servers.zarpcalendar.tools." + t + ".approval_mode=\"approve\""});
  return out;
}

TEST(CommandLine, GoldenArgumentLists) {
  McpServeEntry ask_entry = kEntry;
  ask_entry.mode = "ask";
  // What the approval request adds for Codex after the server's own overrides: several features
  // and web search are switched off, and a timeout is set for the server's tools.
  const Args request_tail{"-c", "features.shell_tool=false",  "-c", "features.apps=false",
                          "-c", "features.browser_use=false", "-c", "features.computer_use=false",
                          "-c", R"(web_search="disabled")",   "-c", "mcp_servers.zarpcalendar.tool_timeout_sec=150"};
  struct Case {
    const char* what;
    Turn turn;
    Args expected;
  };
  // For full access the Claude and CodeBuddy flags go in front of the list, while Codex has its
  // sandbox value changed in place and one flag added at the end; its server is still told auto.
  // Cursor's model is trimmed of Unicode white space before it is measured: 128 bytes between two
  // spaces pass and 129 bytes do not. A model with inner white space or a leading dash is dropped
  // without an error.
  const std::vector<Case> cases{
      {"claude agent, mcp file",
       {"claude", {}, "/run/r1/mcp.json", {}, {}},
       concat({{"-p"}, kStreamFlags, {"--mcp-config", "/run/r1/mcp.json", "--allowedTools", kAgentTools}})},
      {"claude plan, resume and model",
       {"claude", "S1", {}, {}, "opus", "plan"},
       concat({{"-p", "--resume", "S1"}, kStreamFlags, {"--model", "opus", "--allowedTools", kReadTools}})},
      {"claude full access",
       {"claude", {}, {}, {}, "", "agent", "full"},
       concat({{"--permission-mode", "bypassPermissions", "-p"}, kStreamFlags, {"--allowedTools", kAgentTools}})},
      {"one-shot codex",
       {"codex", {}, {}, {}, {}, "ask"},
       concat({{"exec", "--json", "--skip-git-repo-check"}, kCodexOverrides})},
      {"codex resume with model",
       {"codex", "S", {}, {}, "M", "ask"},
       concat({{"exec", "resume", "--json", "S", "--skip-git-repo-check", "--model", "M"}, kCodexOverrides})},
      {"codex agent auto",
       {"codex", {}, {}, kEntry, "", "agent", "auto"},
       concat({{"exec", "--json", "--skip-git-repo-check"},
               kCodexOverrides,
               codex_mcp("agent", R"(, "--approval-mode", "auto")")})},
      {"codex ask request",
       {"codex", {}, {}, ask_entry, {}, "ask", "request"},
       concat({{"exec", "--json", "--skip-git-repo-check"},
               kCodexOverrides,
               codex_mcp("ask", R"(, "--approval-mode", "request")"),
               request_tail})},
      {"codex agent full",
       {"codex", {}, {}, kEntry, {}, "agent", "full"},
       concat({{"exec", "--json", "--skip-git-repo-check", "-c", R"(sandbox_mode="danger-full-access")"},
               Args(kCodexOverrides.begin() + 2, kCodexOverrides.end()),
               codex_mcp("agent", R"(, "--approval-mode", "auto")"),
               {"--dangerously-bypass-approvals-and-sandbox"}})},
      {"cursor full with model",
       {"cursor", {}, {}, {}, "M", "agent", "full"},
       {"--force", "--sandbox", "disabled", "--approve-mcps", "--trust", "--model", "M", "acp"}},
      {"cursor model trimmed", {"cursor", {}, {}, {}, " \t gpt-5\u3000"}, {"--model", "gpt-5", "acp"}},
      {"cursor model with a space", {"cursor", {}, {}, {}, "gpt 5"}, {"acp"}},
      {"cursor model with an ideographic space", {"cursor", {}, {}, {}, "gpt\u30005"}, {"acp"}},
      {"cursor model as an option", {"cursor", {}, {}, {}, "--trust"}, {"acp"}},
      {"cursor model of 128 bytes",
       {"cursor", {}, {}, {}, " " + std::string(128, 'm') + " "},
       {"--model", std::string(128, 'm'), "acp"}},
      {"cursor model of 129 bytes", {"cursor", {}, {}, {}, std::string(129, 'm')}, {"acp"}},
      {"cursor empty model", {"cursor", {}, {}, {}, ""}, {"acp"}},
      {"kimi ignores the model", {"kimi", {}, {}, {}, "k2"}, {"acp"}},
      {"codebuddy full",
       {"codebuddy", {}, {}, {}, {}, "agent", "full"},
       {"--permission-mode", "bypassPermissions", "--acp"}},
      {"copilot", {"copilot", {}, {}, {}, {}}, {"--acp", "--stdio"}},
      {"antigravity", {"antigravity", {}, {}, {}, {}}, {}},
      {"qwen full is not adjusted", {"qwen", {}, {}, {}, {}, "agent", "full"}, {"--acp"}},
  };
  for (const Case& c : cases) {
    AgentInvocation inv = build(c.turn);
    EXPECT_EQ(inv.args, c.expected) << c.what;
    // Stays false even in the full cases, since the adjustments are handed only the argument list
    // and cannot reach this flag.
    EXPECT_FALSE(inv.full_access) << c.what;
    // No case here is for opencode, so this shows that the definition is absent for the others;
    // the next but one test covers its presence.
    EXPECT_EQ(inv.opencode_agent.has_value(), c.turn.agent == "opencode") << c.what;
  }
}

// With no server entry there is no args list to extend, so the approval auto leaves the command as
// it was built.
TEST(CommandLine, CodexApprovalWithoutMcpEntryChangesNoArgsList) {
  AgentInvocation inv = build({"codex", {}, {}, {}, {}, "ask", "auto"});
  EXPECT_EQ(inv.args, concat({{"exec", "--json", "--skip-git-repo-check"}, kCodexOverrides}));
}

TEST(CommandLine, OpenCodeCarriesItsAgentDefinition) {
  AgentInvocation inv = build({"opencode", {}, {}, {}, "anthropic/x", "ask", "request"});
  // Neither the model nor the approval shows up in the arguments.
  EXPECT_EQ(inv.args, Args{"acp"});
  // Built for "auto": the run start replaces it for the turn's own mode.
  ASSERT_TRUE(inv.opencode_agent);
  // Compared as printed JSON, so the order of the members counts too.
  EXPECT_EQ(dump_json(*inv.opencode_agent), dump_json(opencode_agent_definition("ask", "auto")));
}

// Outside agent mode the wildcard denies whatever is not named, so the proposing tools need no
// entry; in agent mode it asks. The approval request turns the reading tools from allow to ask,
// while proposals ask under both auto and request. Agent mode with full names no calendar tool at
// all.
TEST(CommandLine, OpenCodeAgentDefinition) {
  const std::string reads_allow =
      R"("zarpcalendar_read_schedule":"allow","zarpcalendar_search_notes":"allow","zarpcalendar_read_note":"allow",)"
      R"("zarpcalendar_read_focus":"allow","zarpcalendar_search_tasks":"allow","zarpcalendar_read_task":"allow")";
  const std::string reads_ask =
      R"("zarpcalendar_read_schedule":"ask","zarpcalendar_search_notes":"ask","zarpcalendar_read_note":"ask",)"
      R"("zarpcalendar_read_focus":"ask","zarpcalendar_search_tasks":"ask","zarpcalendar_read_task":"ask")";
  const std::string proposals = R"("zarpcalendar_propose_blocks":"ask","zarpcalendar_update_blocks":"ask",)"
                                R"("zarpcalendar_delete_blocks":"ask","zarpcalendar_propose_workspace":"ask")";
  const std::string head = R"({"mode":"primary","permission":{)";
  const std::vector<std::pair<std::pair<const char*, const char*>, std::string>> cases{
      {{"ask", "request"}, head + R"("*":"deny","question":"allow",)" + reads_ask + "}}"},
      {{"plan", "full"}, head + R"("*":"deny","question":"allow",)" + reads_allow + "}}"},
      {{"agent", "auto"}, head + R"("*":"ask","question":"allow",)" + reads_allow + "," + proposals + "}}"},
      {{"agent", "request"}, head + R"("*":"ask","question":"allow",)" + reads_ask + "," + proposals + "}}"},
      {{"agent", "full"}, head + R"("*":"ask","question":"allow"}})"},
  };
  for (const auto& [in, expected] : cases)
    EXPECT_EQ(dump_json(opencode_agent_definition(in.first, in.second)), expected) << in.first << " " << in.second;
}

// Only request reaches the server as --approval-mode; auto and full leave the argument out. This
// differs from the Codex overrides above, where auto is written out.
TEST(CommandLine, McpServerDescriptions) {
  EXPECT_EQ(claude_mcp_config_json("/p/zarp", "/r/s.json", "/r/p.jsonl", "agent", "auto"),
            R"({"mcpServers":{"zarpcalendar":{"command":"/p/zarp","args":["mcp-serve","--snapshot","/r/s.json",)"
            R"("--out","/r/p.jsonl","--mode","agent"]}}})");
  EXPECT_EQ(claude_mcp_config_json("/p/zarp", "/r/s.json", "/r/p.jsonl", "ask", "request"),
            R"({"mcpServers":{"zarpcalendar":{"command":"/p/zarp","args":["mcp-serve","--snapshot","/r/s.json",)"
            R"("--out","/r/p.jsonl","--mode","ask","--approval-mode","request"]}}})");
  // "full" is not passed on to the server.
  EXPECT_EQ(dump_json(acp_mcp_server("/p/zarp", "/r/s.json", "/r/p.jsonl", "agent", "full")),
            R"({"type":"stdio","name":"zarpcalendar","command":"/p/zarp","args":["mcp-serve","--snapshot",)"
            R"("/r/s.json","--out","/r/p.jsonl","--mode","agent"],"env":[]})");
  // A short form of the same check for plan mode, looking at the args member alone.
  EXPECT_EQ(dump_json(acp_mcp_server("/p", "s", "o", "plan", "request")["args"]),
            R"(["mcp-serve","--snapshot","s","--out","o","--mode","plan","--approval-mode","request"])");
}

// Backslashes and double quotes each get a backslash in front, so the pair \" in the fourth input
// comes out as \\\" with four characters. Text outside ASCII passes through unchanged, and an
// empty value still gives a pair of quotes.
TEST(CommandLine, ConfigValueQuote) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", R"("")"},
      {"/plain/path", R"("/plain/path")"},
      {R"(/a "b"/c)", R"("/a \"b\"/c")"},
      {R"(C:\x\"y)", R"("C:\\x\\\"y")"},
      {"中文 路径", "\"中文 路径\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(config_value_quote(in), out) << in;
}

// Shows that the path of the server's program is quoted on its way into the override. Left single,
// the backslash before bin would be read by TOML as the escape \b, a backspace, and the inner
// quotes would end the string early.
TEST(CommandLine, QuotedPathsInCodexOverrides) {
  McpServeEntry entry{R"(/opt/my "zarp"\bin)", "/r/s.json", "/r/p.jsonl", "ask"};
  AgentInvocation inv = agent_command_args(*agent_def_find("codex"), {}, {}, entry, {}, "ask");
  // Looks for the one argument instead of comparing the list, as the golden cases already fix the
  // rest.
  EXPECT_NE(std::find(inv.args.begin(), inv.args.end(), R"(mcp_servers.zarpcalendar.command="/opt/my \"zarp\"\\bin")"),
            inv.args.end());
}

TEST(CommandLine, OwnProgramPathIsThisExecutable) {
  Result<std::string> path = own_program_path();
  // Stops here on failure, because the checks below dereference the result.
  ASSERT_TRUE(path) << path.error();
  EXPECT_TRUE(path->starts_with("/"));
  // Ties the test to the name of its own executable, so renaming that build target means changing
  // this text.
  EXPECT_NE(path->find("zarp_agent_defs_tests"), std::string::npos) << *path;
}

}  // namespace
}  // namespace zarp::agent
