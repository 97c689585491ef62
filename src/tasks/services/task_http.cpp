#include "zarp/tasks/task_http.h"

#include <chrono>

#include "zarp/base/utf8.h"
#include "zarp/calendar/tasks/dida_mapping.h"
#include "zarp/calendar/tasks/task_endpoints.h"
#include "zarp/calendar/tasks/task_mapping.h"
#include "zarp/credentials/store.h"
#include "zarp/net/http.h"

namespace zarp::tasks {
namespace {

namespace lib = calendar::tasks;

net::Request base_request(std::string method, std::string url) {
  net::Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.total_timeout = std::chrono::seconds(30);
  request.connect_timeout = std::chrono::seconds(10);
  // Redirects are not followed, so the access token or the sign-in form goes only to the address
  // given here.
  request.max_redirects = 0;
  return request;
}

bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

std::string token_endpoint(TaskProvider provider) {
  const TaskServiceAddresses a = task_service_settings().addresses;
  switch (provider) {
    case TaskProvider::microsoft_todo: return a.microsoft_token;
    case TaskProvider::google_tasks: return a.google_token;
    case TaskProvider::todoist: return a.todoist_token;
    case TaskProvider::dida: break;
  }
  return a.dida_token;
}

// Accepts 36 characters of hex digits and hyphens, the length of a UUID in text form; where the
// hyphens stand is not checked.
bool is_operation_id(std::string_view id) {
  if (id.size() != 36) return false;
  for (char c : id) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '-') return false;
  }
  return true;
}

}  // namespace

Result<Json> task_http_request(std::string_view access_token, std::string_view method, const std::string& url,
                               const std::optional<Json>& body, const std::optional<std::string>& if_match) {
  net::Request request = base_request(std::string(method), url);
  request.headers.push_back({"Authorization", "Bearer " + std::string(access_token)});
  if (if_match) request.headers.push_back({"If-Match", *if_match});
  if (body) {
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = dump_json(*body);
  }
  // One byte above the limit: a reply of exactly kServiceReplyLimit bytes still passes, while a
  // longer one is recognized below.
  request.body_limit = kServiceReplyLimit + 1;
  net::Outcome outcome = net::send(request);
  const auto* reply = std::get_if<net::Reply>(&outcome);
  if (!reply) return fail(std::string(errors::kUnreachable));
  // Checked before the body, so an error status gives its own text whatever came with it.
  if (reply->status >= 400) return fail(lib::task_http_error_text(reply->status));
  if (reply->status == 204) return Json(nullptr);
  if (reply->body_exceeded || reply->body.size() > kServiceReplyLimit) return fail(std::string(errors::kTooLarge));
  // This kind marks a reply that arrived but could not be read; dida_receipt_or_error looks for
  // it.
  if (!is_valid_utf8(reply->body)) return fail(kinds::kInvalidResponse, std::string(errors::kInvalidResponse));
  // A blank body counts as success without a value, just like status 204. Callers that need an
  // object or array have to check for it themselves.
  if (is_blank(reply->body)) return Json(nullptr);
  Result<Json> parsed = parse_json(reply->body, DuplicateKeys::keep_last);
  if (!parsed) return fail(kinds::kInvalidResponse, std::string(errors::kInvalidResponse));
  return parsed;
}

Result<Json> request_task_token(TaskProvider provider, const FormPairs& form) {
  net::Request request = base_request("POST", token_endpoint(provider));
  request.body_limit = kTokenReplyLimit;
  net::Outcome outcome = net::send_form(std::move(request), form);
  const auto* reply = std::get_if<net::Reply>(&outcome);
  // No connection and a refusal by the service give the same error, so a caller cannot tell them
  // apart.
  if (!reply || reply->status >= 400) return fail(std::string(errors::kAuthorizationFailed));
  if (reply->body_exceeded || !is_valid_utf8(reply->body))
    return fail(std::string(errors::kInvalidAuthorizationResponse));
  Result<Json> parsed = parse_json(reply->body, DuplicateKeys::keep_last);
  if (!parsed) return fail(std::string(errors::kInvalidAuthorizationResponse));
  return parsed;
}

// Only the access token is required. A refresh token or scope missing from the reply leaves the
// stored one in place, because OAuth 2.0 lets a service omit both when they are unchanged.
Status apply_token_response(TaskAuthorization& authorization, const Json& reply) {
  authorization.access_token = ZARP_TRY(lib::required_task_text(reply, "access_token"));
  if (const Json& refresh = lib::member_or_null(reply, "refresh_token"); refresh.is_string())
    authorization.refresh_token = refresh.get<std::string>();
  if (const Json& scope = lib::member_or_null(reply, "scope"); scope.is_string())
    authorization.scope = scope.get<std::string>();
  // One hour is assumed when the lifetime is missing or is not an integer; a string such as "7200"
  // is ignored too.
  int64_t expires_in = 3600;
  const Json& lifetime = lib::member_or_null(reply, "expires_in");
  // An unsigned value above INT64_MAX would turn negative when read as int64_t, so it is ignored
  // and the hour stands.
  if (lifetime.is_number_integer() && !(lifetime.is_number_unsigned() && lifetime.get<uint64_t>() > INT64_MAX))
    expires_in = lifetime.get<int64_t>();
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // A huge lifetime, such as INT64_MAX seconds, cannot be added to the current time. It becomes
  // kNeverExpires instead of wrapping round to a moment long past.
  if (__builtin_add_overflow(now, expires_in, &authorization.expires_at))
    authorization.expires_at = expires_in > 0 ? kNeverExpires : std::numeric_limits<int64_t>::min();
  return ok();
}

Status save_task_authorization(const TaskEnv& env, TaskProvider provider, const TaskAuthorization& authorization) {
  // The entry is named after the provider, so there is one authorization per service under a given
  // credential_service.
  return credentials::credential_write(*env.store, env.credential_service, lib::provider_key(provider),
                                       task_authorization_to_json(authorization));
}

// The sync token "*" asks for the full state, an earlier token for the changes since then. A null
// `commands` makes it a plain read.
Result<Json> todoist_sync(std::string_view access_token, std::string_view sync_token, const Json* commands) {
  return task_http_request(access_token, "POST", task_service_settings().addresses.todoist_api + "/sync",
                           lib::todoist_sync_request(sync_token, commands));
}

Result<Json> send_todoist_command(std::string_view access_token, const Json& request, std::string_view type,
                                  const Json& args) {
  const std::string operation_id = ZARP_TRY(lib::required_task_text(request, "operationId"));
  if (!is_operation_id(operation_id)) return fail(std::string(errors::kInvalidOperationId));
  Json command = Json::object();
  command["type"] = type;
  command["uuid"] = operation_id;
  command["temp_id"] = operation_id;
  command["args"] = args;
  const Json commands = Json::array({command});
  Json reply = ZARP_TRY(todoist_sync(access_token, "*", &commands));
  // A refused command can come back with a successful HTTP status, so its own entry in sync_status
  // decides.
  if (lib::member_or_null(lib::member_or_null(reply, "sync_status"), operation_id) != "ok")
    return fail(std::string(errors::kTodoistRefused));
  return reply;
}

Result<std::optional<lib::Item>> fetch_dida_task(std::string_view access_token, std::string_view list_id,
                                                 std::string_view task_id) {
  const std::string url = ZARP_TRY(
      lib::task_endpoint_url(task_service_settings().addresses.dida_api, {"project", list_id, "task", task_id}));
  net::Request request = base_request("GET", url);
  request.headers.push_back({"Authorization", "Bearer " + std::string(access_token)});
  request.body_limit = kServiceReplyLimit + 1;
  net::Outcome outcome = net::send(request);
  const auto* reply = std::get_if<net::Reply>(&outcome);
  if (!reply) return fail(std::string(lib::errors::kDidaCannotConfirm));
  std::string body;
  // For an error status the body stays empty and the status alone is passed on.
  if (reply->status < 400) {
    if (!is_valid_utf8(reply->body)) return fail(std::string(lib::errors::kDidaInvalidTask));
    body = reply->body;
    // However much of an oversized body was kept, it is handed on at exactly one byte above the
    // limit, so that its length shows it was too long.
    if (reply->body_exceeded) body.resize(kServiceReplyLimit + 1, ' ');
  }
  return lib::read_dida_task_response(reply->status, body, list_id, task_id);
}

// Rewords only the unreadable-reply failure; other errors and successful replies pass through
// unchanged.
Result<Json> dida_receipt_or_error(Result<Json> reply) {
  if (reply.is(kinds::kInvalidResponse)) return fail(std::string(errors::kDidaInvalidReceipt));
  return reply;
}

}  // namespace zarp::tasks
