/*
 * Reads the options a session offers out of its JSON state, checks requested values against them
 * and sends the changes to the agent. acp_apply_config_options is the outer step: for OpenCode it
 * may first run the program to get a longer model list and merge that into the state, then it
 * hands over to acp_apply_requested_options, which calls apply_one for the model and after it for
 * the other keys. The state is the shared record throughout: apply_one validates against it and
 * writes the agent's reply back, so each option is checked against what the previous one left
 * behind.
 */
#include "zarp/agent/acp/config_options.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>

#include "json_access.h"
#include "zarp/agent/defs/agent_defs.h"
#include "zarp/agent/detect/path_runner.h"
#include "zarp/agent/process/agent_program_start.h"
#include "zarp/agent/process/command_runner.h"
#include "zarp/agent/process/login_path.h"
#include "zarp/base/utf8.h"

namespace zarp::agent::acp {

namespace {

// `value` tells the two refusals apart: false means the key itself is not offered, true adds the
// suffix saying that this value of it is not.
Failure unsupported(const std::string& key, bool value) {
  return fail(std::string(errors::kOptionUnsupported) + key + (value ? std::string(errors::kOptionValueSuffix) : ""));
}

Status apply_one(AcpConnection& connection, const AcpClientHooks& hooks, const std::string& session_id, Json& state,
                 const std::string& key, const Json& value) {
  // Parsed anew on each call because an earlier option may have replaced the list in the state.
  // `option` points into this vector, so the vector has to live until the end of the function.
  const std::vector<ConfigOption> options = acp_session_config_options(state);
  const ConfigOption* option = nullptr;
  for (const ConfigOption& candidate : options)
    if (candidate.id == key) {
      option = &candidate;
      break;
    }
  if (option == nullptr) return unsupported(key, false);
  if (!config_option_accepts(*option, value)) return unsupported(key, true);
  // A value that is already current costs no request.
  if (json_equal(option->current_value, value)) return ok();

  // Whether the raw state holds a matching element decides which protocol call is used. The model
  // may be marked by category alone: {"id":"m1","category":"model"} matches the key "model".
  const Json* raw = nullptr;
  if (const Json* list = member(state, "configOptions"); list != nullptr && list->is_array()) {
    for (const Json& element : *list) {
      if (!element.is_object()) continue;
      const bool match = key == "model" ? (member_is(element, "category", "model") || member_is(element, "id", "model"))
                                        : member_is(element, "id", key);
      if (match) {
        raw = &element;
        break;
      }
    }
  }
  if (raw != nullptr) {
    Json params = Json::object();
    params["sessionId"] = session_id;
    // The agent's own id is sent, not `key`; in the case of an element "m1" of category "model"
    // that is "m1".
    const Json* id = member(*raw, "id");
    params["configId"] = id ? *id : Json();
    params["value"] = value;
    if (option->type == "boolean") params["type"] = "boolean";
    Json result = ZARP_TRY(acp_request(connection, "session/set_config_option", params, hooks));
    const Json* updated = member(result, "configOptions");
    if (updated == nullptr || !updated->is_array()) return fail(std::string(errors::kNoUpdatedOptions));
    // The reply's list replaces the old one whole, so changes the agent made to other options are
    // seen by the next call. `raw` pointed into the old list and must not be used after this.
    state["configOptions"] = *updated;
    return ok();
  }
  if (key != "model") return ok();
  // Reached when the model comes from `models` instead of `configOptions`. The content of this
  // reply is not read, so the new current model is written into the state here.
  Json params = Json::object();
  params["sessionId"] = session_id;
  params["modelId"] = value;
  ZARP_TRY(acp_request(connection, "session/set_model", params, hooks));
  if (state.is_object() && state.contains("models") && state["models"].is_object())
    state["models"]["currentModelId"] = value;
  return ok();
}

}  // namespace

std::vector<ConfigOption> acp_session_config_options(const Json& state) {
  std::vector<ConfigOption> out;
  if (const Json* list = member(state, "configOptions"); list != nullptr && list->is_array()) {
    // Elements that config_option_from_acp does not recognise are dropped.
    for (const Json& element : *list)
      if (auto option = config_option_from_acp(element)) out.push_back(std::move(*option));
    // A model among the parsed options makes `models` irrelevant; reading both would list the
    // model twice.
    for (const ConfigOption& option : out)
      if (option.id == "model") return out;
  }
  if (const Json* models = member(state, "models")) {
    const Json* current = member(*models, "currentModelId");
    std::vector<ConfigOptionValue> choices;
    if (const Json* available = member(*models, "availableModels"); available != nullptr && available->is_array())
      for (const Json& entry : *available)
        if (auto choice = model_entry_from_acp(entry)) choices.push_back(std::move(*choice));
    // Built even when no choices were found; a current id that is missing or not a text becomes an
    // empty value.
    out.push_back(config_option_select_new("model", "Model", "model",
                                           current && current->is_string() ? current->get<std::string>() : "",
                                           std::move(choices)));
  }
  return out;
}

const Json* acp_find_option(const Json& config_options, std::string_view what) {
  if (!config_options.is_array()) return nullptr;
  // Category and id are tested together on each element, so an earlier match by id wins over a
  // later match by category. The result points into `config_options` and is valid only while that
  // value is neither changed nor destroyed.
  for (const Json& element : config_options)
    if (element.is_object() && (member_is(element, "category", what) || member_is(element, "id", what)))
      return &element;
  return nullptr;
}

void acp_merge_model_choices(Json& state, const std::vector<ConfigOptionValue>& choices) {
  // An empty list would wipe out the choices the session already has.
  if (choices.empty() || !state.is_object()) return;
  if (auto list = state.find("configOptions"); list != state.end() && list->is_array()) {
    for (Json& element : *list) {
      if (!element.is_object() || !(member_is(element, "category", "model") || member_is(element, "id", "model")))
        continue;
      // The old choices are replaced, not extended, and any groups among them give way to a flat
      // list. The element's other members, its current value included, are left alone.
      Json options = Json::array();
      for (const ConfigOptionValue& c : choices) options.push_back({{"value", c.value}, {"name", c.name}});
      element["options"] = std::move(options);
      // Only the first model element is changed, and `models` then stays untouched.
      return;
    }
  }
  if (auto models = state.find("models"); models != state.end() && models->is_object()) {
    Json available = Json::array();
    for (const ConfigOptionValue& c : choices) available.push_back({{"modelId", c.value}, {"name", c.name}});
    (*models)["availableModels"] = std::move(available);
  }
}

bool acp_options_offer(const Json& options, std::string_view value) {
  if (!options.is_array()) return false;
  for (const Json& element : options) {
    if (!element.is_object()) continue;
    // An element's own value is tested before its group. For
    // [{"name":"g","options":[{"value":"x"}]}] and "x" the outer element has no match, and the
    // call on its `options` finds it.
    if (member_is(element, "value", value)) return true;
    if (const Json* group = member(element, "options"); group != nullptr && acp_options_offer(*group, value))
      return true;
  }
  return false;
}

std::optional<std::string> agent_cli_output(const std::string& program, const std::vector<std::string>& args,
                                            const std::optional<std::filesystem::path>& folder, int limit_seconds,
                                            const std::string& search_path) {
  ChildSpec spec{.program = program, .args = args, .environment = environment_with_path(search_path)};
  if (folder) spec.working_dir = *folder;
  CommandResult result = agent_program_run(spec, limit_seconds);
  const CommandOutput* output = std::get_if<CommandOutput>(&result);
  // Output counts only after exit status 0. A run that printed nothing still gives a value, an
  // empty text, which callers must tell apart from no value.
  if (output == nullptr || output->status != 0 || !is_valid_utf8(output->stdout_bytes)) return std::nullopt;
  return trim_unicode_space(output->stdout_bytes);
}

Result<std::vector<ConfigOptionValue>> opencode_model_list(const std::filesystem::path& folder) {
  return opencode_model_list_on(folder, login_shell_path());
}

Result<std::vector<ConfigOptionValue>> opencode_model_list_on(const std::filesystem::path& folder,
                                                              const std::string& search_path) {
  const AgentDef* def = agent_def_find("opencode");
  // An unknown definition and a program that cannot be located end in the same error.
  std::optional<std::string> program =
      def ? agent_program_locate(*def, search_path, bounded_runner_for(search_path)) : std::nullopt;
  if (!program) return fail(std::string(errors::kOpencodeMissing));
  // `folder` is only the fallback: HOME replaces it when set, and USERPROFILE is looked at only
  // without HOME.
  std::filesystem::path where = folder;
  if (const char* home = std::getenv("HOME")) where = home;
  else if (const char* profile = std::getenv("USERPROFILE")) where = profile;
  std::optional<std::string> printed =
      agent_cli_output(*program, {"models"}, where, kOpencodeModelListSeconds, search_path);
  if (!printed) return fail(std::string(errors::kOpencodeListFailed));
  std::vector<ConfigOptionValue> choices;
  std::set<std::string> seen;
  std::istringstream lines(*printed);
  // Lines that model_line_parse turns down are skipped rather than failing the whole list.
  for (std::string line; std::getline(lines, line);)
    if (auto choice = model_line_parse(line, seen)) choices.push_back(std::move(*choice));
  // The command itself succeeded here, so this gets its own message instead of the one for a
  // failed run.
  if (choices.empty()) return fail(std::string(errors::kOpencodeNoModels));
  return choices;
}

Status acp_apply_requested_options(AcpConnection& connection, const AcpClientHooks& hooks,
                                   const std::string& session_id, Json& state, const Json& requested) {
  if (!requested.is_object()) return ok();
  // The model has to go first: the agent's reply can replace the whole option list, and the other
  // keys must be checked against the list that belongs to the new model.
  if (auto model = requested.find("model"); model != requested.end()) {
    // An empty text means no model was chosen, so the session keeps its own.
    const bool skip = model->is_string() && model->get_ref<const std::string&>().empty();
    if (!skip) ZARP_TRY_STATUS(apply_one(connection, hooks, session_id, state, "model", *model));
  }
  std::vector<std::string> keys;
  for (auto it = requested.begin(); it != requested.end(); ++it)
    if (it.key() != "model") keys.push_back(it.key());
  // Sorting makes the order independent of how the object stores its members:
  // {"b":1,"model":"m","a":2} is applied as model, a, b.
  std::sort(keys.begin(), keys.end());
  for (const std::string& key : keys)
    ZARP_TRY_STATUS(apply_one(connection, hooks, session_id, state, key, requested[key]));
  return ok();
}

Status acp_apply_config_options(AcpConnection& connection, const AcpClientHooks& hooks, const std::string& session_id,
                                Json& state, const Json& requested, std::string_view agent_id,
                                const std::filesystem::path& folder, const ModelListSource& full_list) {
  // Kept beyond the lookup because the list is merged a second time at the end.
  std::optional<std::vector<ConfigOptionValue>> fetched;
  const Json* wanted = member(requested, "model");
  // The lookup is limited to the case where it can matter, a non-empty model text for OpenCode,
  // and below to a model the session does not already offer.
  if (agent_id == "opencode" && full_list && wanted != nullptr && wanted->is_string() &&
      !wanted->get_ref<const std::string&>().empty()) {
    bool offered = false;
    for (const ConfigOption& option : acp_session_config_options(state))
      if (option.id == "model" && config_option_accepts(option, *wanted)) offered = true;
    if (!offered) {
      fetched = ZARP_TRY(full_list(folder));
      // Without this merge apply_one would not find the wanted model among the choices and would
      // refuse it before asking the agent.
      acp_merge_model_choices(state, *fetched);
    }
  }
  ZARP_TRY_STATUS(acp_apply_requested_options(connection, hooks, session_id, state, requested));
  // Applying an option may have overwritten `configOptions` with the agent's own shorter list, so
  // the full one is put back for later readers of the state.
  if (fetched) acp_merge_model_choices(state, *fetched);
  return ok();
}

}  // namespace zarp::agent::acp
