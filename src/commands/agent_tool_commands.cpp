/*
 * Opens, uses and closes agent tool sessions, and lists the tool catalogue. Opening a session
 * answers a handle with its tools and prompt; a later call or close names the session by that
 * handle. Opening and calling run as guarded blocking jobs, each with its own rejection text,
 * while the catalogue and the close run on the main thread.
 */
#include "zarp/commands/agent_tool_commands.h"

#include <array>

#include "zarp/agent/mcp/tool_catalogue.h"
#include "zarp/agent/mcp/tool_sessions.h"
#include "zarp/agent/prompt/turn_checks.h"
#include "zarp/base/record_members.h"
#include "zarp/commands/dispatch/args.h"
#include "zarp/commands/dispatch/worker_death.h"
#include "zarp/runtime/contained.h"

namespace zarp::commands {

using dispatch::arg;
using dispatch::BlockingJob;
using dispatch::CommandCall;
using dispatch::guarded_job;
using dispatch::Json;

namespace {

namespace texts {
inline constexpr std::string_view kOpenDied = "无法准备这次对话";
inline constexpr std::string_view kCallDied = "工具调用中断";
}  // namespace texts

using agent::mcp::OpenRequest;
using records::Member;
using records::Presence;

// One row per member: JSON key, whether it must be there, and its reader. The array size must
// follow the rows: a ninth row does not compile until it is raised, and a size left too large adds
// an empty row at the end. History and images go through readers of their own.
constexpr std::array<Member<OpenRequest>, 8> kOpenRequestMembers{{
    {"scheduleJson", Presence::required, records::read_field<&OpenRequest::schedule_json>},
    {"mode", Presence::required, records::read_field<&OpenRequest::mode>},
    {"approvalMode", Presence::required, records::read_field<&OpenRequest::approval_mode>},
    {"message", Presence::required, records::read_field<&OpenRequest::message>},
    {"memorySummary", Presence::optional, records::read_field<&OpenRequest::memory_summary>},
    {"history", Presence::optional, records::read_with<&OpenRequest::history, &agent::prompt::conversation_turns_read>},
    {"resumed", Presence::optional, records::read_field<&OpenRequest::resumed>},
    {"images", Presence::optional, records::read_with<&OpenRequest::images, &agent::prompt::agent_images_read>},
}};

Result<OpenRequest> open_request_read(const Json& value) {
  return records::read_record<OpenRequest>(value, "OpenRequest", kOpenRequestMembers);
}

// The request is read before the job is built, so a malformed one fails the command and no session
// is opened. The job owns the request by move and keeps nothing of `call`.
Result<BlockingJob> agent_tool_session_open(CommandCall& call) {
  OpenRequest request = ZARP_TRY(read_arg_with<OpenRequest>(call.name(), call.args(), "request", open_request_read));
  return guarded_job(
      [request = std::move(request)]() -> Result<Json> {
        agent::mcp::OpenResult opened = ZARP_TRY(agent::mcp::open_tool_session(request));
        Json answer = Json::object();
        answer["handle"] = opened.handle;
        answer["tools"] = opened.tools;
        answer["prompt"] = opened.prompt;
        return answer;
      },
      dispatch::rejects(texts::kOpenDied));
}

// Argument errors come back in the order handle, name, arguments. `arguments` stays plain Json
// here, and its contents are left to the tool session.
Result<BlockingJob> agent_tool_call(CommandCall& call) {
  std::string handle = ZARP_TRY(arg<std::string>(call, "handle"));
  std::string name = ZARP_TRY(arg<std::string>(call, "name"));
  Json arguments = ZARP_TRY(arg<Json>(call, "arguments"));
  return guarded_job(
      [handle = std::move(handle), name = std::move(name), arguments = std::move(arguments)]() -> Result<Json> {
        agent::mcp::CallResult called = ZARP_TRY(agent::mcp::tool_session_call(handle, name, arguments));
        Json answer = Json::object();
        answer["result"] = called.result;
        // The member is there either way, null when the call proposed nothing. A proposal is
        // written by its own writer and parsed back, and `.value()` relies on that writer giving
        // valid JSON.
        answer["proposal"] =
            called.proposal ? parse_json(agent::proposal_json_write(*called.proposal)).value() : Json(nullptr);
        return answer;
      },
      dispatch::rejects(texts::kCallDied));
}

// Answers null whatever the handle was, since nothing from close() is looked at.
Result<Json> agent_tool_session_close(CommandCall& call) {
  std::string handle = ZARP_TRY(arg<std::string>(call, "handle"));
  agent::mcp::tool_sessions().close(handle);
  return Json(nullptr);
}

}  // namespace

void register_agent_tool_commands(dispatch::CommandRegistry& registry) {
  registry.add("agent_tool_catalog", dispatch::Kind::main_thread, [](dispatch::CommandCall&) -> Result<Json> {
    return agent::mcp::list_agent_tools("agent", agent::mcp::kFullCatalogueSnapshot);
  });
  registry.add_blocking("agent_tool_session_open", agent_tool_session_open);
  registry.add_blocking("agent_tool_call", agent_tool_call);
  registry.add("agent_tool_session_close", dispatch::Kind::main_thread, agent_tool_session_close);
}

}  // namespace zarp::commands
