/*
 * Runs one named task operation for a provider and returns a JSON reply or an error. Operations
 * other than connect hold the provider's connection lock from start to end, so the stored
 * credential cannot be swapped between being read and being used. Work on lists and tasks loads
 * the credential, matches it with the caller's account, refreshes it and only then calls the
 * service. Writes must also pass a check against the saved document.
 */
#include "zarp/tasks/task_requests.h"

#include <array>

#include "zarp/calendar/tasks/task_item.h"
#include "zarp/calendar/tasks/task_write_policy.h"
#include "zarp/document/document_commands.h"
#include "zarp/tasks/task_authorization.h"
#include "zarp/tasks/task_reads.h"
#include "zarp/tasks/task_sign_in.h"
#include "zarp/tasks/task_writes.h"

namespace zarp::tasks {
namespace {

namespace lib = calendar::tasks;

// A name added here also needs a branch in run_task_request or data_action; without one it passes
// is_task_operation and still ends as an unknown operation.
constexpr std::array<std::string_view, 8> kOperations{"status", "connect", "disconnect", "lists",
                                                      "read",   "save",    "delete",     "create-project"};

bool has_client(TaskProvider provider) { return task_client_config(provider).ok(); }

// Answers from the stored credential without calling the service, so an expired token still counts
// as connected. A missing credential is a normal reply; one that cannot be read or parsed is an
// error.
Result<Json> status(TaskProvider provider, const TaskEnv& env) {
  credentials::ReadResult read =
      credentials::credential_read(*env.store, env.credential_service, lib::provider_key(provider));
  Json reply = Json::object();
  if (!read) return fail(std::string(errors::kCredentialsLocked));
  if (!*read) {
    reply["connected"] = false;
    reply["hasClient"] = has_client(provider);
    return reply;
  }
  std::optional<TaskAuthorization> authorization = read_task_authorization(**read);
  if (!authorization) return fail(std::string(errors::kInvalidAuthorization));
  reply["connected"] = true;
  reply["account"] = authorization->account;
  reply["label"] = authorization->label;
  reply["hasClient"] = has_client(provider);
  return reply;
}

Result<Json> data_action(TaskProvider provider, std::string_view action, const Json& payload, const TaskEnv& env) {
  const std::string_view key = lib::provider_key(provider);
  credentials::ReadResult read = credentials::credential_read(*env.store, env.credential_service, key);
  if (!read || !*read) return fail(std::string(errors::kAccountUnavailable));
  std::optional<TaskAuthorization> authorization = read_task_authorization(**read);
  if (!authorization) return fail(std::string(errors::kInvalidSavedAuthorization));
  const Json& account = lib::member_or_null(payload, "account");
  // The caller names the account it believes is connected. If another was connected meanwhile, the
  // request stops here and leaves that account's tasks alone.
  if (!payload.is_object() || !account.is_string() || account.get_ref<const std::string&>() != authorization->account)
    return fail(std::string(errors::kAccountChanged));
  // Taken before the refresh because the conditional write needs the old text as its expected
  // value.
  const std::string before = task_authorization_to_json(*authorization);
  ZARP_TRY_STATUS(refresh_task_authorization(provider, *authorization));
  const std::string after = task_authorization_to_json(*authorization);
  // New tokens are stored before the service is called, so a failure further down does not lose a
  // replaced refresh token.
  if (after != before)
    ZARP_TRY_STATUS(credentials::credential_write_if_unchanged(*env.store, env.credential_service, key, before, after));

  if (action == "read") return read_task_snapshot(provider, *authorization, payload);
  if (action == "lists") {
    Json reply = Json::object();
    reply["lists"] = ZARP_TRY(fetch_task_lists(provider, *authorization));
    return reply;
  }
  // The final return treats whatever is left as a delete, so other names have to be turned away
  // first.
  if (action != "save" && action != "delete" && action != "create-project")
    return fail(std::string(errors::kUnknownOperation));
  std::optional<Json> document = ZARP_TRY(env.load_document());
  if (!document) return fail(std::string(errors::kConnectionNotSaved));
  ZARP_TRY_STATUS(lib::authorize_task_write(provider, authorization->account, action, *document, payload));
  const Json request = lib::attach_retired_item(action, provider, *document, payload);
  if (action == "create-project") return export_todoist_project(provider, *authorization, request);
  if (action == "save") return save_remote_task(provider, *authorization, request);
  return delete_remote_task(provider, *authorization, request);
}

}  // namespace

bool is_task_operation(std::string_view action) {
  for (std::string_view operation : kOperations)
    if (operation == action) return true;
  return false;
}

Result<Json> run_task_request(TaskProvider provider, std::string_view action, const Json& payload, const TaskEnv& env) {
  // Stays outside the lock below because connecting takes the same lock itself, once before and
  // once after the sign-in.
  if (action == "connect") return connect_task_service(provider, payload, env);
  return with_task_connection(provider, [&](uint64_t& generation) -> Result<Json> {
    if (action == "status") return status(provider, env);
    if (action == "disconnect") {
      // Raised before the delete, so a sign-in still waiting in the browser finds its number
      // outdated and does not store a credential afterwards.
      ++generation;
      ZARP_TRY_STATUS(credentials::credential_delete(*env.store, env.credential_service, lib::provider_key(provider)));
      return Json(nullptr);
    }
    return data_action(provider, action, payload, env);
  });
}

TaskEnv process_task_env() {
  TaskEnv env;
  env.store = &credentials::process_store();
  env.credential_service = credentials::app_service();
  env.load_document = [] { return document::run_document_load(); };
  return env;
}

}  // namespace zarp::tasks
