/*
 * Builds the argument lists and server descriptions that start an agent program with the
 * calendar's MCP tools attached. agent_command_args picks a builder by transport and returns a
 * fresh AgentInvocation; the approval and full-access functions then edit that finished list in
 * place, so they have to run after it. The tool server is described as JSON for Claude, as `-c`
 * overrides for Codex and as a session entry for protocol agents. The chat mode decides which
 * tools are offered, and the server name is part of the tool names, so both must agree across
 * these forms.
 */
#include "zarp/agent/defs/command_line.h"

#include <unistd.h>

#include <climits>

#include "zarp/calendar/text/unicode_text.h"

namespace zarp::agent {

namespace {

// codex_approval_args finds this argument by comparing the whole string, so codex_args must push
// exactly this constant for full access to replace it.
const std::string kReadOnlySandbox = "sandbox_mode=" + config_value_quote("read-only");
constexpr std::string_view kCodexArgsKey = "mcp_servers.zarpcalendar.args=";

std::vector<std::string_view> enabled_tools(std::string_view chat_mode) {
  // This copies the shared static list, so the insert below extends the copy and leaves
  // mcp_read_tools unchanged for later callers.
  std::vector<std::string_view> tools = mcp_read_tools();
  if (chat_mode == "agent") tools.insert(tools.end(), mcp_proposal_tools().begin(), mcp_proposal_tools().end());
  return tools;
}

// Serves the Claude and protocol forms; codex_args spells out the same flags itself, so a changed
// flag has to be changed there too. Only "request" is passed on, and with other approval modes the
// flag is absent.
Json mcp_serve_args(const std::string& snapshot, const std::string& proposals, const std::string& chat_mode,
                    const std::string& approval_mode) {
  Json args = Json::array({"mcp-serve", "--snapshot", snapshot, "--out", proposals, "--mode", chat_mode});
  if (approval_mode == "request") {
    args.push_back("--approval-mode");
    args.push_back("request");
  }
  return args;
}

std::string quoted_list(const std::vector<std::string_view>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += config_value_quote(items[i]);
  }
  return out + "]";
}

void push_override(std::vector<std::string>& args, std::string value) {
  args.emplace_back("-c");
  args.push_back(std::move(value));
}

// The list depends on the chat mode only through the allowed tools at the end. An absent or empty
// model adds no flag, which leaves the choice to Claude's own settings.
void claude_args(AgentInvocation& inv, const std::optional<std::string>& resume,
                 const std::optional<std::string>& mcp_config_path, const std::optional<std::string>& model,
                 std::string_view chat_mode) {
  auto& a = inv.args;
  a.emplace_back("-p");
  if (resume) a.insert(a.end(), {"--resume", *resume});
  a.insert(a.end(), {"--input-format", "stream-json", "--output-format", "stream-json", "--verbose",
                     "--include-partial-messages", "--strict-mcp-config"});
  if (mcp_config_path) a.insert(a.end(), {"--mcp-config", *mcp_config_path});
  if (model && !model->empty()) a.insert(a.end(), {"--model", *model});
  // search_tasks and read_task are left out of Claude's allowed tools in
  // agent mode, as the proposal tools take their place there.
  std::vector<std::string_view> tools =
      chat_mode == "agent"
          ? std::vector<std::string_view>{"read_schedule",  "search_notes",  "read_note",     "read_focus",
                                          "propose_blocks", "update_blocks", "delete_blocks", "propose_workspace"}
          : mcp_read_tools();
  // Claude names an MCP tool by server and tool, so read_note becomes
  // mcp__zarpcalendar__read_note. The server part must equal the key written by
  // claude_mcp_config_json, or the entries would match no tool.
  std::string allowed;
  for (std::string_view tool : tools) {
    if (!allowed.empty()) allowed += ',';
    allowed += "mcp__" + std::string(kMcpServerName) + "__" + std::string(tool);
  }
  a.insert(a.end(), {"--allowedTools", allowed});
}

void codex_args(AgentInvocation& inv, const std::optional<std::string>& resume,
                const std::optional<McpServeEntry>& entry, const std::optional<std::string>& model) {
  auto& a = inv.args;
  // `resume` is a sub-command of `exec`, so it has to follow that word directly, with the options
  // after it.
  if (resume) a.insert(a.end(), {"exec", "resume", "--json", *resume});
  else a.insert(a.end(), {"exec", "--json"});
  a.emplace_back("--skip-git-repo-check");
  if (model && !model->empty()) a.insert(a.end(), {"--model", *model});
  push_override(a, kReadOnlySandbox);
  push_override(a, "approval_policy=" + config_value_quote("never"));
  push_override(a, "features.plugins=false");
  push_override(a, "skills.include_instructions=false");
  push_override(a, "features.image_generation=false");
  // Without a server entry the overrides end here, and the run gets the sandbox and feature
  // settings but no calendar tools.
  if (!entry) return;
  push_override(a, "mcp_servers.zarpcalendar.command=" + config_value_quote(entry->program));
  // No approval mode is written yet: codex_approval_args later recognises this argument by its key
  // and closing bracket and adds the flag inside the list.
  push_override(a, std::string(kCodexArgsKey) + quoted_list({"mcp-serve", "--snapshot", entry->snapshot, "--out",
                                                             entry->out, "--mode", entry->mode}));
  push_override(a, "mcp_servers.zarpcalendar.required=true");
  std::vector<std::string_view> tools = enabled_tools(entry->mode);
  push_override(a, "mcp_servers.zarpcalendar.enabled_tools=" + quoted_list(tools));
  // The approval policy above is "never", so no question can be put during the run; each enabled
  // tool is therefore approved by name in advance.
  for (std::string_view tool : tools)
    push_override(
        a, "mcp_servers.zarpcalendar.tools." + std::string(tool) + ".approval_mode=" + config_value_quote("approve"));
}

// A model Cursor would not take for a model name: empty, too long, an option
// or more than one word.
std::optional<std::string> cursor_model(const std::optional<std::string>& model) {
  if (!model) return std::nullopt;
  std::string_view trimmed = calendar::trim_unicode_white_space(*model);
  // The limit counts bytes: 128 pass, 129 do not. The dash is tested after trimming, so " -f" is
  // refused as well and cannot be read as an option.
  if (trimmed.empty() || trimmed.size() > 128 || trimmed.front() == '-') return std::nullopt;
  // Steps by whole code points, so a space outside ASCII, such as U+3000, is found too.
  for (size_t pos = 0; pos < trimmed.size();) {
    calendar::DecodedChar c = calendar::decode_utf8_at(trimmed, pos);
    if (calendar::is_unicode_white_space(c.code_point)) return std::nullopt;
    pos += c.length;
  }
  return std::string(trimmed);
}

}  // namespace

const std::vector<std::string_view>& mcp_read_tools() {
  static const std::vector<std::string_view> tools{"read_schedule", "search_notes", "read_note",
                                                   "read_focus",    "search_tasks", "read_task"};
  return tools;
}

const std::vector<std::string_view>& mcp_proposal_tools() {
  static const std::vector<std::string_view> tools{"propose_blocks", "update_blocks", "delete_blocks",
                                                   "propose_workspace"};
  return tools;
}

Result<std::string> own_program_path() {
  std::string buffer(PATH_MAX, '\0');
  // readlink writes no terminating zero and cuts a long path silently. A result that fills the
  // buffer may be such a cut path and counts as failure; otherwise the resize drops the unused
  // zeros.
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return fail(errors::kOwnProgramUnknown);
  buffer.resize(static_cast<size_t>(n));
  return buffer;
}

// Works byte by byte, which is sound for UTF-8 because neither escaped character occurs inside a
// multi-byte sequence. For example, a"b\c becomes "a\"b\\c".
std::string config_value_quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else out += c;
  }
  return out + "\"";
}

// Nests the entry as mcpServers, then the server name, then command and args. The name is the
// object key here, whereas acp_mcp_server carries it as a field.
std::string claude_mcp_config_json(const std::string& program, const std::string& snapshot,
                                   const std::string& proposals, const std::string& chat_mode,
                                   const std::string& approval_mode) {
  Json server = Json::object();
  server["command"] = program;
  server["args"] = mcp_serve_args(snapshot, proposals, chat_mode, approval_mode);
  Json servers = Json::object();
  servers[std::string(kMcpServerName)] = std::move(server);
  Json config = Json::object();
  config["mcpServers"] = std::move(servers);
  return dump_json(config);
}

Json acp_mcp_server(const std::string& program, const std::string& snapshot, const std::string& proposals,
                    const std::string& chat_mode, const std::string& approval_mode) {
  Json server = Json::object();
  server["type"] = "stdio";
  server["name"] = kMcpServerName;
  server["command"] = program;
  server["args"] = mcp_serve_args(snapshot, proposals, chat_mode, approval_mode);
  // The protocol describes environment variables as a list of name and value pairs, so having none
  // is an empty array, not an object.
  server["env"] = Json::array();
  return server;
}

Json opencode_agent_definition(std::string_view chat_mode, std::string_view approval_mode) {
  const bool agent = chat_mode == "agent";
  Json permission = Json::object();
  // The wildcard covers tools without an entry of their own: refused outside agent mode, asked
  // about within it.
  permission["*"] = agent ? "ask" : "deny";
  permission["question"] = "allow";
  // In agent mode with "full" no calendar tool is named, so the wildcard applies to them.
  // Otherwise read tools are allowed, or asked about under "request", and proposal tools are named
  // only in agent mode, as "ask".
  if (!(agent && approval_mode == "full")) {
    auto name = [](std::string_view tool) { return std::string(kMcpServerName) + "_" + std::string(tool); };
    for (std::string_view tool : mcp_read_tools())
      permission[name(tool)] = approval_mode == "request" ? "ask" : "allow";
    if (agent)
      for (std::string_view tool : mcp_proposal_tools()) permission[name(tool)] = "ask";
  }
  Json def = Json::object();
  def["mode"] = "primary";
  def["permission"] = std::move(permission);
  return def;
}

AgentInvocation agent_command_args(const AgentDef& def, const std::optional<std::string>& resume,
                                   const std::optional<std::string>& mcp_config_path,
                                   const std::optional<McpServeEntry>& mcp_entry,
                                   const std::optional<std::string>& model, std::string_view chat_mode) {
  AgentInvocation inv;
  // Each transport uses only part of the input: Claude takes the config path, Codex the server
  // entry, and the protocol branch neither of them nor `resume`.
  switch (def.transport) {
    case AgentTransport::claude_stream_json: claude_args(inv, resume, mcp_config_path, model, chat_mode); break;
    case AgentTransport::codex_json: codex_args(inv, resume, mcp_entry, model); break;
    case AgentTransport::acp_json_rpc:
      // The model goes in before run_args, so it stands ahead of whatever sub-command those hold.
      if (def.id == "cursor")
        if (auto m = cursor_model(model)) inv.args.insert(inv.args.end(), {"--model", *m});
      for (std::string_view arg : def.run_args) inv.args.emplace_back(arg);
      // No approval mode reaches this function, so the definition is built for "auto"; a turn with
      // another mode needs one from opencode_agent_definition.
      if (def.id == "opencode") inv.opencode_agent = opencode_agent_definition(chat_mode, "auto");
      break;
  }
  return inv;
}

// Expects the list made by codex_args, and must run once per list, since a second call would add
// the approval flag again.
void codex_approval_args(std::vector<std::string>& args, std::string_view approval_mode) {
  if (approval_mode == "full") {
    for (std::string& arg : args)
      if (arg == kReadOnlySandbox) arg = "sandbox_mode=" + config_value_quote("danger-full-access");
    args.emplace_back("--dangerously-bypass-approvals-and-sandbox");
  }
  for (std::string& arg : args) {
    // Reopens the list by dropping its bracket: [..., "agent"] becomes [..., "agent",
    // "--approval-mode", "request"]. The server is told "auto" for "full". Without a server entry
    // nothing matches and the loop changes nothing.
    if (arg.starts_with(kCodexArgsKey) && arg.ends_with(']')) {
      arg.pop_back();
      arg += ", " + config_value_quote("--approval-mode") + ", " +
             config_value_quote(approval_mode == "full" ? "auto" : approval_mode) + "]";
      break;
    }
  }
  // Turns off Codex's own shell, apps, browser, computer and web search tools, which would
  // otherwise act beside the calendar's tools.
  if (approval_mode == "request") {
    for (const char* value : {"features.shell_tool=false", "features.apps=false", "features.browser_use=false",
                              "features.computer_use=false"})
      push_override(args, value);
    push_override(args, "web_search=" + config_value_quote("disabled"));
    push_override(args, "mcp_servers.zarpcalendar.tool_timeout_sec=150");
  }
}

void cursor_full_access_args(std::vector<std::string>& args) {
  // Put in front so that these options precede the model and the run_args already in the list.
  args.insert(args.begin(), {"--force", "--sandbox", "disabled", "--approve-mcps", "--trust"});
}

void bypass_permissions_args(std::vector<std::string>& args) {
  // Flag and value are two arguments and must stay adjacent, the value second.
  args.insert(args.begin(), {"--permission-mode", "bypassPermissions"});
}

}  // namespace zarp::agent
