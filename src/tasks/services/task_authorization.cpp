/*
 * Turns a TaskAuthorization into JSON text and back; save_task_authorization hands that text to
 * the credential store. Both directions spell out the same member names, so a field added to one
 * function has to be added to the other or it is lost on the next save and load.
 */
#include "zarp/tasks/task_authorization.h"

#include "zarp/base/json_read.h"

namespace zarp::tasks {

std::optional<TaskAuthorization> read_task_authorization(std::string_view text) {
  TaskAuthorization out;
  const Status read = read_record_text(text, [&](const Json& value) -> Status {
    ZARP_TRY_STATUS(expect_object(value, "struct TaskAuthorization"));
    out.access_token = ZARP_TRY(get_string(value, "access_token"));
    out.refresh_token = ZARP_TRY(get_string(value, "refresh_token"));
    out.expires_at = ZARP_TRY(get_i64(value, "expires_at"));
    out.account = ZARP_TRY(get_string(value, "account"));
    out.label = ZARP_TRY(get_string(value, "label"));
    out.client_id = ZARP_TRY(get_string(value, "client_id"));
    out.client_secret = ZARP_TRY(get_string(value, "client_secret"));
    out.scope = ZARP_TRY(get_string(value, "scope"));
    return ok();
  });
  // One member that cannot be read drops the whole record: the caller gets no authorization at
  // all, not a half-filled one.
  if (!read) return std::nullopt;
  return out;
}

std::string task_authorization_to_json(const TaskAuthorization& a) {
  Json out = Json::object();
  out["access_token"] = a.access_token;
  out["refresh_token"] = a.refresh_token;
  out["expires_at"] = a.expires_at;
  out["account"] = a.account;
  out["label"] = a.label;
  out["client_id"] = a.client_id;
  out["client_secret"] = a.client_secret;
  out["scope"] = a.scope;
  return dump_json(out);
}

}  // namespace zarp::tasks
