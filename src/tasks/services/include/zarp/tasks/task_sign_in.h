// Connecting a task service: with an API token the user pasted (Todoist,
// Dida365) or with a browser sign-in (OAuth 2.0 with PKCE) whose redirect a
// loopback listener receives; and refreshing an authorization that is about
// to expire.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/oauth/loopback_listener.h"
#include "zarp/tasks/task_authorization.h"
#include "zarp/tasks/task_env.h"

namespace zarp::tasks {

namespace errors {
inline constexpr std::string_view kInvalidToken = "Invalid task API token";
inline constexpr std::string_view kConnectionUnavailable = "Task connection unavailable";
inline constexpr std::string_view kTodoistBrowserUnconfigured =
    "Todoist browser sign-in is not configured; connect with an API token";
inline constexpr std::string_view kTodoistMetadataUrl = "Invalid Todoist OAuth metadata URL";
inline constexpr std::string_view kTodoistRedirect = "Invalid metadata URL";
inline constexpr std::string_view kDidaNeedsToken =
    "Connect Dida365 with an API token from Settings > Account > API Token";
inline constexpr std::string_view kCannotOpenCallback = "Cannot open task sign-in callback";
inline constexpr std::string_view kCannotReadPort = "Cannot read callback port";
inline constexpr std::string_view kCannotOpenIpv6 = "Cannot open task sign-in IPv6 callback";
inline constexpr std::string_view kCannotOpenBrowser = "Cannot open task sign-in browser";
inline constexpr std::string_view kNoRefreshToken = "No refresh token returned; reconnect the task account";
inline constexpr std::string_view kChangedDuringSignIn = "Task connection changed during sign-in";
inline constexpr std::string_view kAuthorizationExpired = "Task account authorization expired; reconnect the account";
// The callback wait.
inline constexpr std::string_view kCallbackFailed = "Callback failed";
inline constexpr std::string_view kCallbackReadFailed = "Callback read failed";
inline constexpr std::string_view kInvalidCallback = "Invalid callback";
inline constexpr std::string_view kSignInDenied = "Task sign-in was cancelled or denied";
inline constexpr std::string_view kSignInTimedOut = "Task sign-in timed out; start a new connection in the app";
}  // namespace errors

inline constexpr std::string_view kTodoistTokenScope = "data:read_write,data:delete";
inline constexpr std::string_view kDidaTokenScope = "tasks:read tasks:write";

struct TaskClientConfig {
  std::string client_id;
  std::string client_secret;
  std::string scope;
  std::string redirect_override;  // Todoist: from its metadata URL
};
Result<TaskClientConfig> task_client_config(TaskProvider provider);

// The per-service lock and its generation counter.
struct TaskConnectionLock;
TaskConnectionLock& task_connection_lock(TaskProvider provider);

// Runs `body` holding the service's lock; "Task connection unavailable"
// when an earlier holder ended abnormally.
Result<Json> with_task_connection(TaskProvider provider, const std::function<Result<Json>(uint64_t& generation)>& body);

// Waits on the listeners (127.0.0.1 first) for the redirect of this sign-in
// and answers every request with the sign-in result page.
Result<std::string> wait_for_task_callback(std::vector<oauth::LoopbackListener*> listeners,
                                           const std::string& expected_state, TaskProvider provider,
                                           const std::optional<std::string>& locale,
                                           const std::optional<std::string>& theme,
                                           std::chrono::milliseconds wait = std::chrono::seconds(600));

// {"account", "label", "lists"} once the new authorization is stored.
Result<Json> connect_task_service(TaskProvider provider, const Json& payload, const TaskEnv& env);

// Refreshes in place when the authorization expires within 90 seconds.
Status refresh_task_authorization(TaskProvider provider, TaskAuthorization& authorization);

// The authorization page's address, parameters in their fixed order.
std::string task_authorization_url(TaskProvider provider, const TaskClientConfig& client,
                                   const std::string& redirect_uri, const std::string& state,
                                   const std::string& challenge);

}  // namespace zarp::tasks
