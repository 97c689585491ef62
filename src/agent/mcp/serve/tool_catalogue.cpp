/*
 * Builds the lists of tools offered to the agent from a catalogue embedded in the program, and
 * classifies tool names. The catalogue is parsed on first use and then shared read-only, with each
 * listed tool handed out as a copy. Modes other than "agent" see read tools alone, and the focus
 * tool is added only when the snapshot has a focus context.
 */
#include "zarp/agent/mcp/tool_catalogue.h"

#include <algorithm>
#include <array>

#include "zarp/agent/mcp/embedded_catalogue.h"
#include "zarp/agent/mcp/read_tools.h"

namespace zarp::agent::mcp {

namespace {

constexpr std::array<std::string_view, 4> kProposalTools = {"propose_blocks", "update_blocks", "delete_blocks",
                                                            "propose_workspace"};
constexpr std::string_view kFocusTool = "read_focus";
// Where propose_blocks holds the repeat rule; the data file marks it.
constexpr std::string_view kRepeatRulePointer = "/properties/blocks/items/properties/repeat";

// The data file, parsed once; it is part of the program, so a broken one is
// a build fault that the tests catch.
const Json& catalogue_data() {
  static const Json data = [] {
    auto parsed = parse_json(embedded::kToolCatalogue);
    // A failed parse leaves an empty object, so the lists come out empty instead of the program
    // stopping.
    return parsed ? std::move(*parsed) : Json::object();
  }();
  return data;
}

Json tool_named(std::string_view name) {
  for (const Json& tool : catalogue_data().value("tools", Json::array())) {
    if (tool.value("name", "") == name) {
      // Changes go into a copy, so the shared catalogue keeps its marker and later calls fill it
      // in again.
      Json copy = tool;
      if (name == "propose_blocks") {
        copy["inputSchema"][Json::json_pointer(std::string(kRepeatRulePointer))] = build_repeat_rule_schema();
      }
      return copy;
    }
  }
  return Json(nullptr);
}

std::string_view bare_name(std::string_view name) {
  if (name.starts_with(kServerToolPrefix)) name.remove_prefix(kServerToolPrefix.size());
  return name;
}

}  // namespace

// Compares the name as given; a caller with a prefixed name must strip it first, as is_server_tool
// does.
bool is_proposal_tool(std::string_view name) {
  return std::find(kProposalTools.begin(), kProposalTools.end(), name) != kProposalTools.end();
}

bool is_server_read_tool(std::string_view name) { return is_read_tool(bare_name(name)); }

bool is_server_tool(std::string_view name) {
  return is_read_tool(bare_name(name)) || is_proposal_tool(bare_name(name));
}

Json build_repeat_rule_schema() { return catalogue_data().value("repeatRule", Json::object()); }

Json build_tool_catalogue(std::string_view mode) {
  Json list = Json::array();
  for (const Json& tool : catalogue_data().value("tools", Json::array())) {
    const std::string name = tool.value("name", "");
    // Left out in every mode, since this function has no snapshot to judge by; list_agent_tools
    // adds it.
    if (name == kFocusTool) continue;
    if (mode != "agent" && !is_read_tool(name)) continue;
    list.push_back(tool_named(name));
  }
  return list;
}

Json list_agent_tools(std::string_view mode, std::string_view snapshot) {
  Json list = build_tool_catalogue(mode);
  if (focus_context(snapshot)) list.push_back(tool_named(kFocusTool));
  return list;
}

}  // namespace zarp::agent::mcp
