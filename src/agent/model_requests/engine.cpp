/*
 * Turns a one-shot model request into an HTTP POST, and its reply into one answer or an error.
 * model_complete_once drives the path: it checks the history, resolves a target, builds the body,
 * sends it and reads the reply. The target's provider picks the body shape, the authentication
 * headers and the way the reply is read. Credentials are loaded anew by each resolve. The body
 * helpers change the caller's Json in place, and their order matters because one can erase what
 * another wrote.
 */
#include "zarp/agent/model_requests/engine.h"

#include "zarp/agent/byok/endpoint.h"
#include "zarp/agent/chatgpt/catalogue.h"
#include "zarp/agent/chatgpt/replies.h"
#include "zarp/agent/prompt/turn_checks.h"
#include "zarp/base/utf8.h"

namespace zarp::agent::models {
namespace {

using namespace std::chrono_literals;

// Removes every slash at the end: "/v1/messages//" becomes "/v1/messages", and a text of slashes
// alone becomes empty.
std::string without_trailing_slashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

// The pointer leads into `options`, so it is good only while that vector lives unchanged. An
// unknown id gives nullptr.
const ConfigOption* find_option(const std::vector<ConfigOption>& options, const std::string& id) {
  for (const auto& o : options)
    if (o.id == id) return &o;
  return nullptr;
}

// Checks every chosen option against the model's list; `write` puts one on the body.
Status apply_options(const std::vector<ConfigOption>& options, const Json& model_options, const char* prefix,
                     const std::function<void(const std::string&, const Json&)>& write) {
  // Anything but an object counts as no options chosen and succeeds.
  if (!model_options.is_object()) return ok();
  for (const auto& [id, value] : model_options.items()) {
    // The model is not chosen here, so this entry passes unchecked even when the list lacks its
    // value.
    if (id == "model") continue;
    const ConfigOption* option = find_option(options, id);
    if (option == nullptr) return fail(std::string(prefix) + id);
    if (!config_option_accepts(*option, value)) return fail(std::string(prefix) + id + errors::kOptionValueSuffix);
    // Entries are written as the loop goes. If a later one is refused, the earlier ones are
    // already on the body, so a caller must drop the body on failure.
    write(id, value);
  }
  return ok();
}

// Needs `expected` to be set, because its model is read without a check; model_target_resolve
// calls this only then. The URL is compared before the login is loaded, so a wrong address fails
// without touching the credential.
Result<ModelTarget> hosted_target(const ModelPlaces& places, const std::optional<byok::ByokEndpoint>& expected,
                                  const std::optional<std::string>& requested_url) {
  const chatgpt::ChatgptSettings settings = chatgpt::chatgpt_settings();
  const std::string endpoint = chatgpt::chatgpt_responses_url(settings);
  // Only trailing slashes are forgiven. A query takes part in the comparison, so one ending in
  // "?x=1" is a mismatch.
  if (requested_url && without_trailing_slashes(*requested_url) != endpoint) return fail(errors::kHostedUrlMismatch);
  const chatgpt::ChatgptLogin login = ZARP_TRY(chatgpt::chatgpt_fresh_login(places.hosted, settings));
  if (!login.direct) return fail(errors::kPlanUnavailable);
  return ModelTarget{endpoint, login.access, expected->model, "chatgpt", std::string(byok::kChatgptBaseUrl), {}};
}

// Model, key and address come from the saved configuration; `expected` is only compared with it,
// and only when `check_expected` is set.
Result<ModelTarget> own_key_target(const ModelPlaces& places, const std::optional<byok::ByokEndpoint>& expected,
                                   const std::optional<std::string>& requested_url, bool check_expected) {
  const byok::ByokConfig config = ZARP_TRY(byok::byok_config_load_locked(places.byok));
  if (check_expected) ZARP_TRY_STATUS(byok::byok_expected_check(config.base_url, config.model, expected));
  const byok::ByokEndpointTarget endpoint = ZARP_TRY(byok::byok_endpoint_resolve(config.provider, config.base_url));
  std::string url = endpoint.url;
  if (requested_url) {
    const size_t question = requested_url->find('?');
    const bool has_query = question != std::string::npos;
    // The one query let through is exactly "beta=true", and only for Anthropic. A bare "?" is
    // refused as well.
    if (has_query &&
        !(config.provider == byok::kProviderAnthropic && requested_url->substr(question + 1) == "beta=true"))
      return fail(errors::kByokUrlMismatch);
    // Without a query `question` is npos and substr takes the whole URL. For
    // ".../v1/messages/?beta=true" the compared part is ".../v1/messages".
    if (without_trailing_slashes(requested_url->substr(0, question)) != endpoint.url)
      return fail(errors::kByokUrlMismatch);
    // The query is added to the saved endpoint, not to the caller's text, so slashes forgiven
    // above are not sent on.
    if (has_query) url += "?beta=true";
  }
  return ModelTarget{url, config.api_key, config.model, config.provider, config.base_url, byok::byok_address_guard()};
}

Json history_messages(const OneShotModelRequest& request) {
  Json messages = Json::array();
  // A role other than "user" goes out as "assistant", so no third role can reach the provider from
  // the history.
  for (const auto& turn : request.history)
    messages.push_back(Json{{"role", turn.role == "user" ? "user" : "assistant"}, {"content", turn.text}});
  messages.push_back(Json{{"role", "user"}, {"content", request.prompt}});
  return messages;
}

}  // namespace

ModelPlaces process_model_places() {
  return ModelPlaces{chatgpt::process_chatgpt_places(), byok::process_byok_places()};
}

Result<ModelTarget> model_target_resolve(const ModelPlaces& places, const std::optional<byok::ByokEndpoint>& expected,
                                         const std::optional<std::string>& requested_url, bool check_expected) {
  // Without `expected` the saved own key is used, whatever the sign-in state.
  if (expected && byok::is_chatgpt_base_url(expected->base_url)) return hosted_target(places, expected, requested_url);
  return own_key_target(places, expected, requested_url, check_expected);
}

void model_auth_headers(std::vector<net::Header>& headers, std::string_view provider, std::string_view secret) {
  // Anthropic takes the key in its own header plus a version header; the other providers, the
  // hosted account included, get a bearer token.
  if (provider == byok::kProviderAnthropic) {
    headers.push_back({"x-api-key", std::string(secret)});
    headers.push_back({"anthropic-version", "2023-06-01"});
  } else {
    headers.push_back({"authorization", "Bearer " + std::string(secret)});
  }
}

// Call this before hosted_apply_model_options: it erases "service_tier", which that function sets
// for the fast option.
void hosted_body_prepare(Json& body) {
  if (!body.is_object()) return;
  for (const char* key :
       {"max_output_tokens", "temperature", "prompt_cache_retention", "prompt_cache_options", "service_tier"})
    body.erase(key);
  body["store"] = false;
  body["stream"] = true;
  const Json needed = "reasoning.encrypted_content";
  auto include = body.find("include");
  // A missing or non-array "include" is replaced by a one-entry array. An existing array keeps its
  // entries and gains the needed one only if absent, so a second call adds no duplicate.
  if (include == body.end()) {
    body["include"] = Json::array({needed});
  } else if (!include->is_array()) {
    *include = Json::array({needed});
  } else if (std::find(include->begin(), include->end(), needed) == include->end()) {
    include->push_back(needed);
  }
}

Status hosted_apply_model_options(Json& body, const std::vector<ConfigOption>& options, const Json& model_options) {
  return apply_options(options, model_options, errors::kHostedOptionPrefix, [&](const std::string& id, const Json& v) {
    if (id == "effort") {
      // An existing "reasoning" object keeps its other members; any other value is replaced so
      // that "effort" can be set inside it.
      if (!body.contains("reasoning") || !body["reasoning"].is_object()) body["reasoning"] = Json::object();
      body["reasoning"]["effort"] = v;
    } else if (id == "fast" && v.is_boolean() && v.get<bool>()) {
      body["service_tier"] = "priority";
    }
  });
}

Status byok_apply_model_options(Json& body, std::string_view base_url, std::string_view model,
                                const Json* model_options) {
  const auto options = byok::byok_model_options(base_url, model);
  // A null pointer skips only the option writing. The temperature rule below still applies.
  if (model_options != nullptr)
    ZARP_TRY_STATUS(
        apply_options(options, *model_options, errors::kByokOptionPrefix, [&](const std::string& id, const Json& v) {
          if (id == "effort") body["reasoning_effort"] = v;
          // Unlike the hosted body, fast switched off is written out, as "default".
          if (id == "fast") body["service_tier"] = v.is_boolean() && v.get<bool>() ? "priority" : "default";
        }));
  const bool has_effort = find_option(options, "effort") != nullptr;
  auto effort = body.find("reasoning_effort");
  const bool none = effort != body.end() && effort->is_string() && effort->get<std::string>() == "none";
  // Reads the effort after the options were written. With effort "high", or none set, an effort
  // model loses "temperature"; with "none" it keeps it.
  if (has_effort && !none) body.erase("temperature");
  return ok();
}

std::string byok_transport_failure_text(const net::TransportFailure& failure) {
  if (failure.kind == net::TransportClass::address_refused) return failure.text;
  if (failure.kind == net::TransportClass::name_not_resolved && failure.text == net::errors::kAddressNotResolved)
    return failure.text;
  return errors::kCannotConnect;
}

Result<std::string> model_complete_once(const ModelPlaces& places, const OneShotModelRequest& request,
                                        std::shared_ptr<const std::atomic<bool>> abort) {
  // Checked first, so a bad history fails before any credential is loaded or request sent.
  ZARP_TRY_STATUS(prompt::agent_history_validate(request.history));
  const ModelTarget target = ZARP_TRY(model_target_resolve(places, request.expected, std::nullopt, true));
  const bool hosted = target.provider == byok::kProviderChatGpt;

  Json body = Json::object();
  body["model"] = target.model;
  if (hosted) {
    body["instructions"] = request.system;
    body["input"] = history_messages(request);
    hosted_body_prepare(body);
  } else if (target.provider == byok::kProviderAnthropic) {
    body["max_tokens"] = 4096;
    body["temperature"] = 0.1;
    // The Messages API takes the system text as a top-level field, not as a message.
    body["system"] = request.system;
    body["messages"] = history_messages(request);
  } else {
    body["temperature"] = 0.1;
    Json messages = Json::array({Json{{"role", "system"}, {"content", request.system}}});
    for (Json& m : history_messages(request)) messages.push_back(std::move(m));
    body["messages"] = std::move(messages);
    // Must follow the "temperature" line above, because it may have to erase that key again.
    ZARP_TRY_STATUS(byok_apply_model_options(body, target.base_url, target.model,
                                             request.model_options ? &*request.model_options : nullptr));
  }

  net::Request http;
  http.method = "POST";
  http.url = target.url;
  model_auth_headers(http.headers, target.provider, target.secret);
  if (hosted) http.headers.push_back({"accept", "text/event-stream"});
  http.headers.push_back({"content-type", "application/json"});
  http.body = dump_json(body);
  // One overall limit of 90 s, the connection included.
  http.total_timeout = 90s;
  http.connect_timeout = 90s;
  http.body_limit = chatgpt::kCappedSuccessBytes;
  http.abort = std::move(abort);
  http.address_guard = target.guard;
  const net::Outcome outcome = net::send(http);

  if (hosted) {
    const auto* reply = std::get_if<net::Reply>(&outcome);
    if (reply == nullptr) {
      const auto& failure = std::get<net::TransportFailure>(outcome);
      // A failure that already carries a status is reported as an incomplete reply, not as a
      // connection problem.
      if (failure.status != 0) return fail(chatgpt::errors::kIncompleteReply);
      return fail(chatgpt::kinds::kNetwork, chatgpt::errors::kNetwork);
    }
    // Decided before the body is read, so an expired login is reported even if the body is
    // unreadable.
    if (reply->status == 401) return fail(chatgpt::kinds::kLoginRequired, chatgpt::errors::kLoginRequired);
    const std::string text = ZARP_TRY(chatgpt::read_capped_reply(*reply));
    if (reply->status < 200 || reply->status >= 300) {
      // A body that is not JSON becomes null here, and the error then falls back to the bare
      // status, as in "ChatGPT 返回 500".
      auto parsed = parse_json(text);
      if (auto code = chatgpt::hosted_usage_error_code(parsed ? *parsed : Json(nullptr))) return fail(*code);
      return fail(std::string(errors::kHostedStatusPrefix) + std::to_string(reply->status));
    }
    if (!is_valid_utf8(text)) return fail(chatgpt::errors::kInvalidReply);
    const std::string answer = trim_unicode_space(ZARP_TRY(chatgpt::responses_final_text(text)));
    // A long answer is refused, not cut: with max_chars 4000, an answer of 4001 characters after
    // trimming gives the same error as an empty one.
    if (answer.empty() || scalar_count(answer) > request.max_chars) return fail(errors::kHostedNoContent);
    return answer;
  }

  const auto* reply = std::get_if<net::Reply>(&outcome);
  if (reply == nullptr) {
    const auto& failure = std::get<net::TransportFailure>(outcome);
    if (failure.status != 0) return fail(chatgpt::errors::kIncompleteReply);
    return fail(byok_transport_failure_text(failure));
  }
  // A redirect is an error here, so the key is not sent on to another address.
  if (reply->status >= 300 && reply->status < 400) return fail(errors::kRedirected);
  const std::string text = ZARP_TRY(chatgpt::read_capped_reply(*reply));
  // The secret is handed over so that it can be replaced if the provider's error text repeats it.
  if (reply->status < 200 || reply->status >= 300)
    return fail(chatgpt::byok_http_error_text(reply->status, text, target.secret));
  auto parsed = parse_json(text);
  if (!parsed) return fail(errors::kNotJson);
  return chatgpt::byok_reply_text(*parsed, target.provider, request.max_chars);
}

}  // namespace zarp::agent::models
