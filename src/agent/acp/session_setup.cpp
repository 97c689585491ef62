/*
 * Brings a new connection to the point where a prompt can be sent: initialize, optional sign-in,
 * loading or creating a session, requested options, and finally the mode in which the agent asks
 * for approval. The same sequence serves runs, one-shot requests and probes, with the kind of user
 * deciding which steps apply. The session state returned by the agent is carried from step to
 * step, since the later ones choose their requests by what it offers. A step that fails ends the
 * setup, and the mode steps refuse to go on when a required mode is not offered or a changed
 * option is not confirmed.
 */
#include "zarp/agent/acp/session_setup.h"

#include <thread>

#include "json_access.h"
#include "zarp/base/ascii.h"

namespace zarp::agent::acp {

namespace {

// Returns a null value when the state has no such list, so callers can search the result without a
// check.
Json config_options_of(const Json& state) {
  const Json* list = member(state, "configOptions");
  return list ? *list : Json();
}

// input.auth_method must be set. Only a retryable disconnect is tried again, so a refusal is
// reported at once. Three attempts mean at most two pauses; a probe makes a single attempt.
Result<Json> authenticate(AcpConnection& c, const AcpClientHooks& hooks, const SessionSetupInput& input) {
  const int attempts = input.user == SetupUser::probe ? 1 : 3;
  Json params = {{"methodId", *input.auth_method}};
  for (int attempt = 1;; ++attempt) {
    Result<Json> result = acp_request(c, "authenticate", params, hooks);
    if (result.ok() || attempt >= attempts || !is_retryable_disconnect(result.error())) return result;
    std::this_thread::sleep_for(input.auth_retry_pause);
  }
}

Result<Json> new_session(AcpConnection& c, const AcpClientHooks& hooks, const SessionSetupInput& input) {
  Json params = Json::object();
  params["cwd"] = input.folder.string();
  // Configured MCP servers are passed on for runs only; other users send an empty list.
  params["mcpServers"] = input.user == SetupUser::run ? input.mcp_servers : Json::array();
  return acp_request(c, "session/new", params, hooks);
}

// What an agent replays while it loads a session is history the user has
// seen; only the new turn is shown.
AcpClientHooks loading_hooks(const AcpClientHooks& hooks) {
  // The copy keeps the permission hook, so questions asked while loading are still answered.
  AcpClientHooks quiet = hooks;
  quiet.on_update = [](const AcpUpdate&) {};
  return quiet;
}

Status approval_mode_step(AcpConnection& c, const AcpClientHooks& hooks, const SessionSetupInput& input,
                          const std::string& session_id, const Json& state) {
  const bool antigravity = input.agent_id == "antigravity";
  // For this agent an approval mode is mandatory: a state that lists no modes at all is an error
  // here, while other agents may go on without one.
  if (antigravity) {
    auto request = ZARP_TRY(acp_approval_mode_request(state, session_id));
    if (!request) return fail(std::string(errors::kAntigravityNoApprovalMode));
  }
  if (!antigravity && input.auth_method != "login") return ok();
  auto request = ZARP_TRY(acp_approval_mode_request(state, session_id));
  if (!request) return ok();
  Json result = ZARP_TRY(acp_request(c, request->method, request->params, hooks));
  // A set_mode request counts as done when it succeeds. A changed config option must also appear
  // in the answer with "default" as its current value, otherwise the setup fails.
  if (request->method != "session/set_config_option") return ok();
  const Json* list = member(result, "configOptions");
  if (list != nullptr && list->is_array())
    for (const Json& option : *list)
      if (option.is_object() && member_is(option, "id", "mode") && member_is(option, "currentValue", "default"))
        return ok();
  return fail(std::string(errors::kApprovalModeUnconfirmed));
}

}  // namespace

// Declares that this client offers neither file access nor a terminal, so the agent must not ask
// for them, and that it can handle boolean config options. Probes announce a version of their own.
Json acp_initialize_params(SetupUser user) {
  Json params = Json::object();
  params["protocolVersion"] = 1;
  params["clientCapabilities"] = {{"fs", {{"readTextFile", false}, {"writeTextFile", false}}},
                                  {"terminal", false},
                                  {"session", {{"configOptions", {{"boolean", Json::object()}}}}}};
  params["clientInfo"] = {{"name", "zarp-calendar"},
                          {"version", std::string(user == SetupUser::probe ? kProbeClientVersion : kClientVersion)}};
  return params;
}

// The fallback serves session/load, where the id is already known and the answer may leave it out.
// An id that is not a string is treated as absent.
std::optional<std::string> acp_session_id(const Json& result, const std::optional<std::string>& fallback,
                                          bool fallback_allowed) {
  if (const Json* id = member(result, "sessionId"); id != nullptr && id->is_string()) return id->get<std::string>();
  if (fallback_allowed && fallback) return fallback;
  return std::nullopt;
}

// Recognises the error by its wording, ignoring ASCII case. Both "Session not found" and "Session
// "abc" not found" match; a full stop at the end would prevent it.
bool acp_session_not_found(std::string_view error_text) {
  const std::string lower = ascii_lowercase(error_text);
  if (lower.ends_with("session not found")) return true;
  return lower.find("session \"") != std::string::npos && lower.ends_with("\" not found");
}

// Three outcomes: a request to send, nullopt when the agent offers no modes, or a failure when
// modes exist but "default" is not among them.
Result<std::optional<ModeRequest>> acp_approval_mode_request(const Json& state, const std::string& session_id) {
  const Json* list = member(state, "configOptions");
  if (list != nullptr && list->is_array()) {
    for (const Json& option : *list) {
      // The first option with the id "mode" decides. If it does not offer "default", the result is
      // a failure and the separate modes list is not consulted.
      if (!option.is_object() || !member_is(option, "id", "mode")) continue;
      const Json* values = member(option, "options");
      if (member_is(option, "type", "select") && values != nullptr && acp_options_offer(*values, "default"))
        return std::optional<ModeRequest>(ModeRequest{
            "session/set_config_option", Json{{"sessionId", session_id}, {"configId", "mode"}, {"value", "default"}}});
      return fail(std::string(errors::kNoApprovalMode));
    }
  }
  const Json* modes = member(state, "modes");
  const Json* available = modes ? member(*modes, "availableModes") : nullptr;
  if (available == nullptr || !available->is_array()) return std::optional<ModeRequest>();
  for (const Json& mode : *available)
    if (member_is(mode, "id", "default"))
      return std::optional<ModeRequest>(
          ModeRequest{"session/set_mode", Json{{"sessionId", session_id}, {"modeId", "default"}}});
  return fail(std::string(errors::kNoApprovalMode));
}

// Switches the session to the kOpencodeProfile mode, then selects the earlier model again, because
// a change of mode can change the model. It works on a copy, so the caller's state does not show
// the new mode.
Status opencode_permission_mode(AcpConnection& c, const std::string& session_id, const Json& original,
                                const AcpClientHooks& hooks, std::chrono::milliseconds wait) {
  Json state = original;
  std::optional<std::string> remembered;
  const Json options_before = config_options_of(state);
  if (const Json* model = acp_find_option(options_before, "model")) {
    const Json* current = member(*model, "currentValue");
    if (current != nullptr && current->is_string() && !current->get_ref<const std::string&>().empty())
      remembered = current->get<std::string>();
  }
  auto offers_profile = [](const Json& config_options) {
    const Json* mode = acp_find_option(config_options, "mode");
    const Json* values = mode ? member(*mode, "options") : nullptr;
    return values != nullptr && acp_options_offer(*values, kOpencodeProfile);
  };
  if (!offers_profile(config_options_of(state))) {
    // The profile may be announced only after the session was created, so incoming messages are
    // handled until it appears or the wait is over.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      // Looked at before each read, because an announcement may have arrived during an earlier
      // request. One without the profile is discarded and the wait goes on.
      if (c.pending_config_options) {
        Json announced = std::move(*c.pending_config_options);
        c.pending_config_options.reset();
        if (offers_profile(announced)) {
          state["configOptions"] = std::move(announced);
          break;
        }
      }
      const auto left = deadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) break;
      // The remaining time is split into seconds and nanoseconds: 1.5 s left is 1500000000 ns,
      // passed as 1 and 500000000.
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      if (!acp_wait_readable(c, ns / 1000000000, ns % 1000000000)) break;
      Json message = ZARP_TRY(acp_read_message(c));
      ZARP_TRY_STATUS(acp_dispatch_incoming(c, message, hooks));
    }
  }

  const Json config_options = config_options_of(state);
  const Json* mode = acp_find_option(config_options, "mode");
  // Without a mode option the separate modes list is tried, and no model is restored on that path.
  if (mode == nullptr) {
    const Json* modes = member(state, "modes");
    const Json* available = modes ? member(*modes, "availableModes") : nullptr;
    if (available != nullptr && available->is_array())
      for (const Json& entry : *available)
        if (member_is(entry, "id", kOpencodeProfile)) {
          ZARP_TRY(acp_request(c, "session/set_mode",
                               Json{{"sessionId", session_id}, {"modeId", std::string(kOpencodeProfile)}}, hooks));
          return ok();
        }
    return fail(std::string(errors::kOpencodeNoPermissionMode));
  }
  const Json* values = member(*mode, "options");
  // Checked again because the wait above also ends without the profile, on a timeout for example.
  if (!member_is(*mode, "type", "select") || values == nullptr || !acp_options_offer(*values, kOpencodeProfile))
    return fail(std::string(errors::kOpencodeProfileMissing));
  // The option's own id is sent and later compared, as JSON, with the ids in the answer.
  const Json mode_id = mode->contains("id") ? (*mode)["id"] : Json();
  Json params = Json::object();
  params["sessionId"] = session_id;
  params["configId"] = mode_id;
  params["value"] = std::string(kOpencodeProfile);
  Json result = ZARP_TRY(acp_request(c, "session/set_config_option", params, hooks));
  const Json* updated = member(result, "configOptions");
  bool confirmed = false;
  if (updated != nullptr && updated->is_array())
    for (const Json& option : *updated)
      if (option.is_object() && option.contains("id") && json_equal(option["id"], mode_id) &&
          member_is(option, "currentValue", kOpencodeProfile))
        confirmed = true;
  if (!confirmed) return fail(std::string(errors::kOpencodeModeUnconfirmed));

  if (!remembered) return ok();
  // updated cannot be null here, since confirmed was set while walking it. The model is taken from
  // this answer because the offered models may differ under the new mode; if the remembered one is
  // gone, the agent's choice stays.
  const Json* model = acp_find_option(*updated, "model");
  const Json* offered = model ? member(*model, "options") : nullptr;
  if (offered == nullptr || !acp_options_offer(*offered, *remembered)) return ok();
  Json restore = Json::object();
  restore["sessionId"] = session_id;
  restore["configId"] = model->contains("id") ? (*model)["id"] : Json();
  restore["value"] = *remembered;
  ZARP_TRY(acp_request(c, "session/set_config_option", restore, hooks));
  return ok();
}

Result<SessionSetup> acp_session_setup(AcpConnection& c, const AcpClientHooks& hooks, const SessionSetupInput& input) {
  Json initialized = ZARP_TRY(acp_request(c, "initialize", acp_initialize_params(input.user), hooks));
  // Checked before signing in, so a prompt with images fails early on an agent that cannot take
  // them. A missing capability counts as false.
  if (input.user != SetupUser::probe && input.image_count > 0) {
    const Json::json_pointer image("/agentCapabilities/promptCapabilities/image");
    if (!initialized.is_object() || !initialized.contains(image) || initialized.at(image) != true)
      return fail(std::string(errors::kNoImageInput));
  }
  if (input.auth_method) ZARP_TRY(authenticate(c, hooks, input));

  Json state;
  std::optional<std::string> session_id;
  const bool resume = input.user == SetupUser::run && input.resume.has_value();
  bool fresh = !resume;
  if (resume) {
    Json params = Json::object();
    params["sessionId"] = *input.resume;
    params["cwd"] = input.folder.string();
    params["mcpServers"] = input.mcp_servers;
    // If the agent no longer knows the session, a new one is created instead. Other load errors
    // end the setup, so that a passing fault does not silently start an empty conversation.
    Result<Json> loaded = acp_request(c, "session/load", params, loading_hooks(hooks));
    if (loaded.ok()) {
      state = std::move(loaded).value();
      session_id = acp_session_id(state, input.resume, true);
    } else if (acp_session_not_found(loaded.error())) {
      fresh = true;
    } else {
      return std::move(loaded).failure();
    }
  }
  if (fresh) {
    state = ZARP_TRY(new_session(c, hooks, input));
    session_id = acp_session_id(state, std::nullopt, false);
  }
  if (!session_id) return fail(std::string(errors::kNoSession));

  ZARP_TRY_STATUS(acp_apply_config_options(c, hooks, *session_id, state, input.requested, input.agent_id, input.folder,
                                           input.full_model_list));
  // A probe sends no prompt, so it needs no approval mode and returns before those steps.
  if (input.user == SetupUser::probe) return SessionSetup{*session_id, std::move(state)};

  ZARP_TRY_STATUS(approval_mode_step(c, hooks, input, *session_id, state));
  if (input.agent_id == "opencode")
    ZARP_TRY_STATUS(opencode_permission_mode(c, *session_id, state, hooks, input.opencode_profile_wait));
  return SessionSetup{*session_id, std::move(state)};
}

}  // namespace zarp::agent::acp
