/*
 * Turns detection records into the JSON text the front end reads. Two constant tables pair each
 * key with the function that writes its member, and a shared writer walks a table over a record;
 * the list form joins the single records with commas. The order of the rows is the order of the
 * JSON members, so moving a row changes the output.
 */
#include "zarp/agent/detect/detection.h"
#include "zarp/base/record_members.h"

namespace zarp::agent {

namespace {

using records::Member;
using records::Presence;
using records::write_field;
using records::write_nullable;

// The array size has to match the rows: a larger number would compile and leave an empty row at
// the end.
constexpr std::array<Member<AgentAccount>, 2> kAccountMembers{{
    {"method", Presence::required, nullptr, write_field<&AgentAccount::method>},
    {"plan", Presence::required, nullptr, write_nullable<&AgentAccount::plan>},
}};

// The account is an object inside the record, so it needs a writer of its own that runs the
// account table into the same output text.
void write_account(records::ObjectWriter& out, std::string_view key, const DetectedAgent& agent) {
  out.key(key);
  if (!agent.account) {
    // The key is already written at this point, so a value must follow even when there is no
    // account.
    out.out += "null";
    return;
  }
  records::write_members<AgentAccount>(out.out, kAccountMembers, *agent.account);
}

constexpr std::array<Member<DetectedAgent>, 8> kAgentMembers{{
    {"id", Presence::required, nullptr, write_field<&DetectedAgent::id>},
    {"name", Presence::required, nullptr, write_field<&DetectedAgent::name>},
    {"available", Presence::required, nullptr, write_field<&DetectedAgent::available>},
    {"path", Presence::required, nullptr, write_nullable<&DetectedAgent::path>},
    {"version", Presence::required, nullptr, write_nullable<&DetectedAgent::version>},
    {"authenticated", Presence::required, nullptr, write_nullable<&DetectedAgent::authenticated>},
    {"account", Presence::required, nullptr, write_account},
    {"stream", Presence::required, nullptr, write_field<&DetectedAgent::stream>},
}};
// A new key with a character that JSON has to escape stops the build here.
static_assert(records::keys_need_no_escaping(kAccountMembers) && records::keys_need_no_escaping(kAgentMembers));

}  // namespace

std::string detected_agent_json(const DetectedAgent& agent) {
  std::string out;
  records::write_members<DetectedAgent>(out, kAgentMembers, agent);
  return out;
}

std::string detected_agents_json(const std::vector<DetectedAgent>& agents) {
  std::string out = "[";
  for (std::size_t i = 0; i < agents.size(); ++i) {
    // The comma goes before each record but the first, so no records give "[]".
    if (i > 0) out += ',';
    out += detected_agent_json(agents[i]);
  }
  out += ']';
  return out;
}

}  // namespace zarp::agent
