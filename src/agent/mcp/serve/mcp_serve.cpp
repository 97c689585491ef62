/*
 * Turns a command line into a running tool server: the options are parsed, the snapshot is read
 * once into memory, and a loop then takes one message at a time from the input, works out its
 * answer and writes it before reading the next. A tool call passes through an optional approval
 * step and then the gateway, and a proposal is reported as accepted only after its line has been
 * written to the proposals file. Refusals inside a tool travel back as tool results and the loop
 * goes on, whereas a framing, read or write error ends it with a failure status.
 */
#include "zarp/agent/mcp/mcp_serve.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "approval_request.h"
#include "zarp/agent/mcp/framing.h"
#include "zarp/agent/mcp/read_tools.h"
#include "zarp/agent/mcp/tool_catalogue.h"
#include "zarp/agent/mcp/tool_gateway.h"
#include "zarp/agent/mcp/tool_search.h"
#include "zarp/agent/propose/proposal_tools.h"
#include "zarp/agent/socket/run_search_socket.h"
#include "zarp/base/fs.h"
#include "zarp/base/utf8.h"

namespace zarp::agent::mcp {

namespace {

namespace fs = std::filesystem;

// Falls back to "{}" instead of failing, so the server still starts; the library tools then answer
// kNoLibrary because the empty object holds no library.
std::string read_snapshot(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return "{}";
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad() || !is_valid_utf8(text)) return "{}";
  return text;
}

Json envelope(const Json& id) {
  Json answer = Json::object();
  answer["id"] = id;
  answer["jsonrpc"] = "2.0";
  return answer;
}

Json initialize_result(const McpServer& server) {
  return Json{{"protocolVersion", kProtocolVersion},
              {"capabilities", {{"tools", Json::object()}}},
              {"serverInfo", {{"name", kServerName}, {"version", server.version}}}};
}

// Whether the call would succeed, decided without any lasting effect.
bool would_succeed(const McpServer& server, std::string_view name, const Json& arguments) {
  // A value here means the name was a read tool, whose own isError flag decides; nothing means the
  // name has to be a proposal tool to go any further.
  if (auto result = mcp_read_tool_call(server.snapshot, name, arguments)) {
    return !(result->contains("isError") && (*result)["isError"] == true);
  }
  if (!is_proposal_tool(name) || server.options.mode != "agent") return false;
  return propose::proposal_tool_call(arguments, server.snapshot).ok();
}

// Appends one line; the file is made private when it is new.
bool append_proposal(const fs::path& path, const AgentProposal& proposal) {
  auto fd = open_private_file(path, O_WRONLY | O_APPEND);
  if (!fd) return false;
  std::string line = proposal_json_write(proposal);
  line += '\n';
  std::string_view rest = line;
  bool written = true;
  // write may take only part of the line, so the loop drops what was written and offers the rest.
  // An interrupted call is repeated, and a result of 0 counts as failure, which keeps the loop
  // from spinning.
  while (!rest.empty()) {
    const ssize_t n = ::write(*fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      written = false;
      break;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // close comes first in the condition so that the descriptor is released even after a failed
  // write; an error reported by close also means the proposal is not recorded.
  return ::close(*fd) == 0 && written;
}

// A missing or non-text name stays empty and is left for the gateway to refuse. `given` keeps
// absent arguments apart from supplied ones: the tools see an empty object, the approval request
// sees null.
Json call_result(const McpServer& server, const Json& params) {
  std::string name;
  std::optional<Json> given;
  if (params.is_object()) {
    if (auto it = params.find("name"); it != params.end() && it->is_string()) name = it->get<std::string>();
    if (auto it = params.find("arguments"); it != params.end()) given = *it;
  }
  const Json arguments = given ? *given : Json::object();

  // Only a call that would go through is put up for approval. One bound to fail skips the wait and
  // gets its refusal from call_tool.
  if (server.options.approval_mode == "request" && would_succeed(server, name, arguments)) {
    if (!request_approval(server.options.out, name, given ? *given : Json(nullptr), server.wait)) {
      return make_tool_result(propose::kToolNotApproved, true);
    }
  }
  ToolOutcome outcome = call_tool(server.snapshot, server.options.mode, name, arguments);
  if (auto* result = std::get_if<Json>(&outcome)) return std::move(*result);
  // The gateway only checks the proposal; this append is its lasting effect, so the agent must not
  // be told of acceptance before it succeeds.
  if (!append_proposal(server.options.out, std::get<AgentProposal>(outcome))) {
    return make_tool_result(serve_errors::kCannotRecord, true);
  }
  return make_tool_result(propose::kProposalAccepted, false);
}

}  // namespace

std::optional<ServeOptions> parse_serve_options(const std::vector<std::string>& arguments, bool& usage) {
  std::optional<std::string> snapshot, out, mode;
  std::string approval_mode = "auto";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    std::optional<std::string>* required = option == "--snapshot" ? &snapshot
                                           : option == "--out"    ? &out
                                           : option == "--mode"   ? &mode
                                                                  : nullptr;
    const bool has_value = i + 1 < arguments.size();
    // The next argument is taken even if it looks like an option: in "--out --mode agent", `out`
    // becomes "--mode", "agent" is ignored and `mode` stays unset, so usage is due. An option at
    // the very end clears any earlier value.
    if (required != nullptr) {
      *required = has_value ? std::optional<std::string>(arguments[i + 1]) : std::nullopt;
      ++i;
    } else if (option == "--approval-mode") {
      // Without a value the mode becomes empty, which the check below rejects without the usage
      // line.
      approval_mode = has_value ? arguments[i + 1] : std::string();
      ++i;
    }
  }
  usage = !snapshot || !out || !mode;
  if (usage) return std::nullopt;
  if (*mode != "ask" && *mode != "plan" && *mode != "agent") return std::nullopt;
  if (approval_mode != "auto" && approval_mode != "request") return std::nullopt;
  return ServeOptions{*snapshot, *out, *mode, approval_mode};
}

McpServer make_mcp_server(ServeOptions options, std::string version) {
  McpServer server;
  // The snapshot path is needed here and for the socket, so the options may be moved into the
  // server only afterwards.
  server.snapshot = read_snapshot(options.snapshot);
  if (options.snapshot.has_parent_path()) {
    use_search_socket(options.snapshot.parent_path() / socket::kSocketFileName);
  }
  server.options = std::move(options);
  server.version = std::move(version);
  return server;
}

std::optional<Json> handle_mcp_message(const McpServer& server, const Json& message) {
  const auto id = message.find("id");
  // A message without an id is a notification and is dropped before its method is looked at, so a
  // "tools/call" without an id runs nothing. An id of null is still present and gets an answer.
  if (id == message.end()) return std::nullopt;
  const auto method_it = message.find("method");
  const std::string method =
      method_it != message.end() && method_it->is_string() ? method_it->get<std::string>() : std::string();
  if (method == "initialized" || method == "notifications/initialized") return std::nullopt;

  Json answer = envelope(*id);
  const auto params_it = message.find("params");
  const Json params = params_it != message.end() ? *params_it : Json(nullptr);
  if (method == "initialize") {
    answer["result"] = initialize_result(server);
  } else if (method == "ping") {
    answer["result"] = Json::object();
  } else if (method == "tools/list") {
    answer["result"] = Json{{"tools", list_agent_tools(server.options.mode, server.snapshot)}};
  } else if (method == "tools/call") {
    answer["result"] = call_result(server, params);
  } else {
    answer["error"] = Json{{"code", kUnsupportedMethodCode}, {"message", serve_errors::kUnsupportedMethod}};
  }
  return answer;
}

int serve_mcp(const McpServer& server, int in_fd, int out_fd) {
  const ReadChunk read = descriptor_reader(in_fd);
  McpInput input;
  while (true) {
    auto frame = read_mcp_frame(read, input);
    // The outer test catches a framing or read error, the inner one a clean end of input. After an
    // error the loop stops and does not look for the next message.
    if (!frame) return kServeFailed;
    if (!*frame) return kServeEndOfInput;
    if (auto answer = handle_mcp_message(server, **frame)) {
      if (!write_mcp_message(out_fd, *answer)) return kServeFailed;
    }
  }
}

int mcp_serve_main(const std::vector<std::string>& arguments, std::string version) {
  bool usage = false;
  auto options = parse_serve_options(arguments, usage);
  if (!options) {
    if (usage) std::fprintf(stderr, "%s\n", std::string(serve_errors::kUsage).c_str());
    return kServeBadCommandLine;
  }
  const McpServer server = make_mcp_server(std::move(*options), std::move(version));
  return serve_mcp(server, STDIN_FILENO, STDOUT_FILENO);
}

}  // namespace zarp::agent::mcp
