/*
 * Connects a task account, either with a pasted API token or through the browser with PKCE and a
 * callback on a loopback port, and renews access tokens later. A connect draws a generation number
 * under the provider's lock, then works without the lock while the user signs in and the account
 * is checked. It takes the lock again to save, and saves only if the number still stands. Renewal
 * changes the authorization it is given and leaves storing it to the caller.
 */
#include "zarp/tasks/task_sign_in.h"

#include <array>
#include <thread>

#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"
#include "zarp/calendar/tasks/task_endpoints.h"
#include "zarp/calendar/text/url.h"
#include "zarp/credentials/poison_mutex.h"
#include "zarp/net/http.h"
#include "zarp/oauth/integration_page.h"
#include "zarp/oauth/pkce.h"
#include "zarp/oauth/query_params.h"
#include "zarp/tasks/task_http.h"
#include "zarp/tasks/task_reads.h"

namespace zarp::tasks {

namespace lib = calendar::tasks;

// One exists per provider. The mutex guards the generation, which rises with each connect and
// disconnect, so a number that no longer matches means the connection was touched in between.
struct TaskConnectionLock {
  credentials::PoisonMutex mutex;
  uint64_t generation = 0;
};

TaskConnectionLock& task_connection_lock(TaskProvider provider) {
  static std::array<TaskConnectionLock, lib::kTaskProviderCount> locks;
  // Provider values serve as indexes, so they must run from zero and stay below
  // kTaskProviderCount.
  return locks[static_cast<std::size_t>(provider)];
}

// The body runs with the lock held and may change the generation through its reference. It must
// not call this function again for the same provider.
Result<Json> with_task_connection(TaskProvider provider,
                                  const std::function<Result<Json>(uint64_t& generation)>& body) {
  TaskConnectionLock& lock = task_connection_lock(provider);
  auto held = lock.mutex.lock();
  if (!held) return fail(std::string(errors::kConnectionUnavailable));
  return body(lock.generation);
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPollPause{50};
constexpr std::chrono::seconds kReceiveTime{2};
constexpr std::size_t kMaxRequestBytes = 16384;
// A token with 90 seconds or less to live is renewed early, so it does not run out during the
// request it is about to serve.
constexpr std::chrono::seconds kRefreshMargin{90};

std::string_view page_provider(TaskProvider provider) { return lib::provider_key(provider); }

// The defaults mean "show the invalid page and keep waiting", which is what an empty return in
// judge_callback stands for. The text holds the code or the error message, depending on the
// outcome.
struct Judgement {
  oauth::PageStatus page = oauth::PageStatus::invalid;
  enum class Then { keep_waiting, fail, code } then = Then::keep_waiting;
  std::string text;
};

// The last value of each name, as a form decoder with a map reads a query.
std::optional<std::string> last_query_value(const oauth::QueryPairs& pairs, std::string_view name) {
  std::optional<std::string> found;
  for (const auto& [key, value] : pairs)
    if (key == name) found = value;
  return found;
}

Judgement judge_callback(const oauth::RequestHead& head, const std::string& expected_state) {
  if (head.method() != "GET") return {};
  // Anyone on this computer can send a request here: only the callback
  // that carries this sign-in's state may end it, so a target that is no
  // URL is answered like a wrong state and the wait goes on.
  std::optional<calendar::Url> url = calendar::parse_url("http://localhost" + head.target());
  if (!url) return {};
  const std::string path = url->pathname();
  // Microsoft's redirect address ends in the root path and Google's in /callback; both are
  // accepted whichever provider is signing in. Other paths, such as a browser's request for an
  // icon, do not end the wait.
  if (path != "/" && path != "/callback") return {};
  const oauth::QueryPairs pairs = oauth::form_query_pairs(url->query.value_or(""));
  // A missing state is unequal to the expected text too. This test stands before the one for an
  // error, so an error without the right state does not cancel the sign-in.
  if (last_query_value(pairs, "state") != expected_state) return {};
  if (last_query_value(pairs, "error"))
    return {oauth::PageStatus::error, Judgement::Then::fail, std::string(errors::kSignInDenied)};
  std::optional<std::string> code = last_query_value(pairs, "code");
  // With the right state but no code there is nothing to exchange, so the wait goes on.
  if (!code || code->empty()) return {};
  return {oauth::PageStatus::received, Judgement::Then::code, std::move(*code)};
}

int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Accepts 20 to 4096 visible ASCII characters. Spaces, line breaks and control characters are
// excluded, so the token fits into an HTTP header as it is.
bool is_valid_token(std::string_view token) {
  if (token.size() < 20 || token.size() > 4096) return false;
  for (unsigned char c : token)
    if (c < 33 || c > 126) return false;
  return true;
}

// Text of nothing but whitespace becomes empty, which connect_task_service takes as no token and
// answers with the browser sign-in.
std::string trim(std::string_view text) {
  const auto begin = text.find_first_not_of(" \t\r\n\f\v");
  if (begin == std::string_view::npos) return "";
  const auto end = text.find_last_not_of(" \t\r\n\f\v");
  return std::string(text.substr(begin, end - begin + 1));
}

// A member of another type counts as absent rather than as an error.
std::optional<std::string> optional_text(const Json& payload, std::string_view key) {
  const Json& member = lib::member_or_null(payload, key);
  if (member.is_string()) return member.get<std::string>();
  return std::nullopt;
}

// Tries the token out and fills in the account and label, which stay empty until then. It takes
// the authorization by value, so a failure leaves no half-filled one behind.
Result<TaskAuthorization> verify_identity(TaskProvider provider, TaskAuthorization authorization) {
  const TaskServiceAddresses a = task_service_settings().addresses;
  if (provider == TaskProvider::dida) {
    // No profile is read for this provider, so fetching the lists proves that the token works. The
    // account id is then computed from the token itself.
    ZARP_TRY(fetch_dida_lists(authorization.access_token));
    authorization.account = lib::dida_account_id(authorization.access_token);
    authorization.label = "Dida365";
    return authorization;
  }
  const std::string profile_url = provider == TaskProvider::microsoft_todo ? a.graph + "/me"
                                  : provider == TaskProvider::google_tasks ? a.google_apis + "/oauth2/v3/userinfo"
                                                                           : a.todoist_api + "/user";
  const Json profile = ZARP_TRY(task_http_request(authorization.access_token, "GET", profile_url));
  const lib::TaskAccountIdentity identity = ZARP_TRY(lib::task_account_identity(provider, profile));
  authorization.account = identity.account;
  authorization.label = identity.label;
  return authorization;
}

// Closed when the sign-in step ends, whichever way.
struct Listeners {
  explicit Listeners(oauth::LoopbackListener v4) : ipv4(std::move(v4)) {}
  oauth::LoopbackListener ipv4;
  std::optional<oauth::LoopbackListener> ipv6;
  uint16_t port = 0;
};

Result<std::unique_ptr<Listeners>> bind_listeners(TaskProvider provider) {
  Result<oauth::LoopbackListener> ipv4 = oauth::LoopbackListener::bind();
  if (!ipv4) return fail(std::string(errors::kCannotOpenCallback));
  auto listeners = std::make_unique<Listeners>(std::move(ipv4).value());
  Result<uint16_t> port = listeners->ipv4.port();
  if (!port) return fail(std::string(errors::kCannotReadPort));
  listeners->port = *port;
  if (provider == TaskProvider::microsoft_todo) {
    auto bound = oauth::LoopbackListener::bind_ipv6(*port);
    if (!std::holds_alternative<oauth::LoopbackListener>(bound)) return fail(std::string(errors::kCannotOpenIpv6));
    listeners->ipv6 = std::move(std::get<oauth::LoopbackListener>(bound));
  }
  return listeners;
}

Result<std::string> redirect_uri_for(TaskProvider provider, const TaskClientConfig& client, uint16_t port) {
  const std::string number = std::to_string(port);
  switch (provider) {
    case TaskProvider::microsoft_todo: return "http://localhost:" + number + "/";
    case TaskProvider::todoist:
      // The client metadata is not fetched: without a client identifier there
      // is no redirect to register.
      if (client.client_id.empty()) return fail(std::string(errors::kTodoistRedirect));
      return client.redirect_override;
    case TaskProvider::google_tasks:
    case TaskProvider::dida: break;
  }
  return "http://127.0.0.1:" + number + "/callback";
}

Result<TaskAuthorization> browser_sign_in(TaskProvider provider, const Json& payload, const TaskEnv& env) {
  const std::optional<std::string> locale = optional_text(payload, "locale");
  const std::optional<std::string> theme = optional_text(payload, "theme");
  const TaskClientConfig client = ZARP_TRY(task_client_config(provider));
  std::unique_ptr<Listeners> listeners = ZARP_TRY(bind_listeners(provider));
  // This same text goes into the authorization address and later into the token form; OAuth
  // requires the two to match.
  const std::string redirect_uri = ZARP_TRY(redirect_uri_for(provider, client, listeners->port));
  // With port 51234 the state begins zc:51234: and ends in a random part. The port can thus be
  // read from the state even where the redirect address does not contain it.
  const std::string state = "zc:" + std::to_string(listeners->port) + ":" + ZARP_TRY(random_url_token());
  // Only a hash of the verifier goes through the browser. The verifier itself is first sent in the
  // token form, so a code alone is not enough to obtain tokens.
  const std::string verifier = ZARP_TRY(random_url_token());
  const std::string url =
      task_authorization_url(provider, client, redirect_uri, state, oauth::pkce_s256_challenge(verifier));
  if (!oauth::open_in_browser(env.open_browser, url)) return fail(std::string(errors::kCannotOpenBrowser));
  // These pointers lead into the listeners object, which must stay alive until the wait is over.
  std::vector<oauth::LoopbackListener*> all{&listeners->ipv4};
  if (listeners->ipv6) all.push_back(&*listeners->ipv6);
  const std::string code = ZARP_TRY(wait_for_task_callback(all, state, provider, locale, theme, env.sign_in_time));
  FormPairs form{{"client_id", client.client_id},
                 {"grant_type", "authorization_code"},
                 {"code", code},
                 {"redirect_uri", redirect_uri},
                 {"code_verifier", verifier}};
  // Added only when the client has a secret; Microsoft's configuration has none and relies on the
  // verifier.
  if (!client.client_secret.empty()) form.emplace_back("client_secret", client.client_secret);
  const Json reply = ZARP_TRY(request_task_token(provider, form));
  TaskAuthorization authorization;
  // The client details are kept with the tokens because refresh_task_authorization sends them from
  // there and does not consult the current settings.
  authorization.client_id = client.client_id;
  authorization.client_secret = client.client_secret;
  authorization.scope = client.scope;
  ZARP_TRY_STATUS(apply_token_response(authorization, reply));
  // Without a refresh token the connection would stop working when the access token runs out, so
  // the sign-in fails now.
  if (authorization.refresh_token.empty()) return fail(std::string(errors::kNoRefreshToken));
  return authorization;
}

}  // namespace

Result<TaskClientConfig> task_client_config(TaskProvider provider) {
  const TaskClients clients = task_service_settings().clients;
  switch (provider) {
    case TaskProvider::microsoft_todo:
      // The offline_access scope makes Microsoft issue the refresh token that browser_sign_in
      // insists on.
      return TaskClientConfig{clients.microsoft_client_id, "",
                              "openid profile offline_access User.Read Tasks.ReadWrite", ""};
    case TaskProvider::google_tasks:
      return TaskClientConfig{clients.google_client_id, clients.google_client_secret,
                              "https://www.googleapis.com/auth/tasks openid email", ""};
    case TaskProvider::todoist: {
      if (clients.todoist_metadata_url.empty()) return fail(std::string(errors::kTodoistBrowserUnconfigured));
      std::optional<calendar::Url> url = calendar::parse_url(clients.todoist_metadata_url);
      // The host is reused for the redirect address below, so the metadata address must be https
      // with exactly the expected path and carry no user, password, query or fragment.
      if (!url || url->scheme != "https" || !url->host || url->host->empty() || !url->username.empty() ||
          !url->password.empty() || url->pathname() != "/integrations/todoist/client.json" || url->query ||
          url->fragment)
        return fail(std::string(errors::kTodoistMetadataUrl));
      return TaskClientConfig{"", "", std::string(kTodoistTokenScope),
                              "https://" + *url->host + "/integrations/todoist/callback"};
    }
    // There is no browser client for this provider, so the caller is told that a token is needed.
    case TaskProvider::dida: break;
  }
  return fail(std::string(errors::kDidaNeedsToken));
}

std::string task_authorization_url(TaskProvider provider, const TaskClientConfig& client,
                                   const std::string& redirect_uri, const std::string& state,
                                   const std::string& challenge) {
  const TaskServiceAddresses a = task_service_settings().addresses;
  const std::string endpoint = provider == TaskProvider::microsoft_todo ? a.microsoft_authorize
                               : provider == TaskProvider::google_tasks ? a.google_authorize
                               : provider == TaskProvider::todoist      ? a.todoist_authorize
                                                                        : a.dida_authorize;
  std::vector<std::pair<std::string, std::string>> query{{"client_id", client.client_id},
                                                         {"redirect_uri", redirect_uri},
                                                         {"scope", client.scope},
                                                         {"response_type", "code"},
                                                         {"state", state},
                                                         {"code_challenge", challenge},
                                                         {"code_challenge_method", "S256"}};
  // Shows the account chooser, so a user already signed in to one account can still pick another.
  if (provider == TaskProvider::microsoft_todo) query.emplace_back("prompt", "select_account");
  if (provider == TaskProvider::google_tasks) {
    // Google issues a refresh token only for offline access, and on a repeated sign-in it may
    // leave it out unless consent is asked for again.
    query.emplace_back("access_type", "offline");
    query.emplace_back("prompt", "consent");
  }
  // An endpoint that already has a query is extended with "&"; a second "?" would spoil its
  // parameters.
  return endpoint + (endpoint.find('?') == std::string::npos ? "?" : "&") + net::form_urlencode(query);
}

Result<std::string> wait_for_task_callback(std::vector<oauth::LoopbackListener*> listeners,
                                           const std::string& expected_state, TaskProvider provider,
                                           const std::optional<std::string>& locale,
                                           const std::optional<std::string>& theme, std::chrono::milliseconds wait) {
  // The deadline is fixed on entry, so stray requests that arrive meanwhile do not prolong the
  // wait.
  const oauth::ServeLimits limits{Clock::now() + wait, kReceiveTime, kMaxRequestBytes, 1024, kPollPause};
  std::optional<std::string> code = ZARP_TRY(oauth::serve_callbacks(
      listeners, limits, std::string(errors::kCallbackFailed), {},
      [&](oauth::CallbackConnection& connection, const oauth::RequestHead& head) -> std::optional<Result<std::string>> {
        const Judgement judgement = judge_callback(head, expected_state);
        // The page is sent before the outcome is acted on, so the browser gets an answer even when
        // this request ends the sign-in.
        connection.answer(judgement.page == oauth::PageStatus::received,
                          oauth::render_integration_page(page_provider(provider), locale, theme, judgement.page));
        if (judgement.then == Judgement::Then::fail) return Result<std::string>(fail(judgement.text));
        if (judgement.then == Judgement::Then::code) return Result<std::string>(judgement.text);
        // An empty result keeps the server listening; a returned result, whether a code or an
        // error, ends the wait.
        return std::nullopt;
      }));
  // No code and no error means that the deadline passed.
  if (!code) return fail(std::string(errors::kSignInTimedOut));
  return std::move(*code);
}

Result<Json> connect_task_service(TaskProvider provider, const Json& payload, const TaskEnv& env) {
  std::string token;
  if (const Json& member = lib::member_or_null(payload, "token"); member.is_string())
    token = trim(member.get_ref<const std::string&>());
  const bool api_token = !token.empty();
  // A token given for Microsoft or Google is an error; it is not dropped in favour of the browser.
  if (api_token && ((provider != TaskProvider::todoist && provider != TaskProvider::dida) || !is_valid_token(token)))
    return fail(std::string(errors::kInvalidToken));
  uint64_t generation = 0;
  ZARP_TRY(with_task_connection(provider, [&](uint64_t& counter) -> Result<Json> {
    // Drawing a number marks this sign-in as the latest. The lock is then released, so other
    // requests are not held up while the user is in the browser, and a later connect or disconnect
    // makes this number outdated.
    generation = ++counter;
    return Json(nullptr);
  }));
  TaskAuthorization authorization;
  if (api_token) {
    authorization.access_token = token;
    // A pasted token comes with no refresh token; this expiry makes refresh_task_authorization
    // return early, before it would report that as an error.
    authorization.expires_at = kNeverExpires;
    authorization.scope = std::string(provider == TaskProvider::todoist ? kTodoistTokenScope : kDidaTokenScope);
  } else {
    authorization = ZARP_TRY(browser_sign_in(provider, payload, env));
  }
  authorization = ZARP_TRY(verify_identity(provider, std::move(authorization)));
  // Fetched before anything is stored, so a token that cannot read the lists is not saved.
  Json lists = ZARP_TRY(fetch_task_lists(provider, authorization));
  return with_task_connection(provider, [&](uint64_t& counter) -> Result<Json> {
    // If this sign-in drew 3 and a disconnect then raised the counter to 4, saving now would bring
    // back a connection the user had just removed.
    if (counter != generation) return fail(std::string(errors::kChangedDuringSignIn));
    // Moving on again, even if the save then fails, means a number serves for one save at most.
    ++counter;
    ZARP_TRY_STATUS(save_task_authorization(env, provider, authorization));
    Json reply = Json::object();
    reply["account"] = authorization.account;
    reply["label"] = authorization.label;
    reply["lists"] = std::move(lists);
    return reply;
  });
}

// Works in place: on success the authorization may hold new tokens, and the caller finds that out
// by comparing it with its earlier text. It returns at once, without a request, while the token
// has more than the margin left.
Status refresh_task_authorization(TaskProvider provider, TaskAuthorization& authorization) {
  if (authorization.expires_at > unix_now() + kRefreshMargin.count()) return ok();
  // Nothing can renew the token in this case, so the user has to connect again.
  if (authorization.refresh_token.empty()) return fail(std::string(errors::kAuthorizationExpired));
  FormPairs form{{"client_id", authorization.client_id},
                 {"grant_type", "refresh_token"},
                 {"refresh_token", authorization.refresh_token}};
  if (!authorization.client_secret.empty()) form.emplace_back("client_secret", authorization.client_secret);
  // Only Microsoft is sent the scope again; for the others the form stays without it.
  if (provider == TaskProvider::microsoft_todo) form.emplace_back("scope", authorization.scope);
  const Json reply = ZARP_TRY(request_task_token(provider, form));
  return apply_token_response(authorization, reply);
}

}  // namespace zarp::tasks
