/*
 * Signs a user in to Outlook through the browser and stores the credential that results. The task
 * takes a new auth generation, opens loopback listeners, sends the browser to the authorization
 * page and waits for a callback that carries its own state with a code or an error. It then trades
 * the code for tokens and reads the account and its calendars. The store write comes last, so the
 * task reaches it only when every earlier step has succeeded. State, PKCE verifier and generation
 * tie the steps to one sign-in.
 */
#include "zarp/calendar/outlook/outlook_connect.h"

#include <algorithm>
#include <thread>

#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"
#include "zarp/base/json.h"
#include "zarp/calendar/outlook/graph_event.h"
#include "zarp/calendar/outlook/graph_settings.h"
#include "zarp/calendar/outlook/outlook_graph.h"
#include "zarp/calendar/outlook/outlook_tokens.h"
#include "zarp/calendar/text/url.h"
#include "zarp/credentials/store.h"
#include "zarp/net/net_settings.h"
#include "zarp/oauth/integration_page.h"
#include "zarp/oauth/loopback_listener.h"
#include "zarp/oauth/pkce.h"
#include "zarp/oauth/query_params.h"

namespace zarp::calendar::outlook {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPageProvider = "outlook";
constexpr std::chrono::seconds kReadTime{5};
constexpr std::size_t kHeadLimit = 8192;
constexpr std::size_t kReadPiece = 512;
constexpr std::chrono::milliseconds kIdlePoll{100};

// Sends steps until one fails to arrive; then the channel is dropped.
class Progress {
 public:
  explicit Progress(ProgressSink sink) : sink_(std::move(sink)) {}
  void report(const char* step) {
    // An empty sink is allowed and reports nothing. The first failed send clears the sink, so
    // later reports do nothing while the sign-in itself goes on.
    if (sink_ && !sink_(dump_json(Json(step))).ok()) sink_ = nullptr;
  }

 private:
  ProgressSink sink_;
};

// What one callback request decides.
struct Verdict {
  oauth::PageStatus page;
  // With keep_waiting the listeners stay open for a further request; the other two finish the
  // wait, end as a failure and code as its result.
  enum class Then { keep_waiting, end, code } then;
  std::string text;  // the failure or the code
};

// The state is compared before error or code is looked at, so a request without our state can
// neither end the sign-in nor supply a code. With state abc, "/?state=abc&code=xyz" yields xyz,
// "/?state=abc&error=access_denied" ends the wait, and "/?code=xyz" gets the invalid page while
// the wait goes on.
Verdict judge(const oauth::RequestHead& head, const std::string& state) {
  using oauth::PageStatus;
  const std::string target = head.target();
  if (!head.complete() || head.method() != "GET" || !target.starts_with("/?"))
    return {PageStatus::invalid, Verdict::Then::keep_waiting, {}};
  // Any local program can call here: a target that is no URL carries no
  // state of ours and ends nothing.
  std::optional<Url> url = parse_url("http://localhost" + target);
  if (!url) return {PageStatus::invalid, Verdict::Then::keep_waiting, {}};
  oauth::QueryPairs pairs = oauth::form_query_pairs(url->query.value_or(""));
  // A request with no state fails here too, since an empty optional never equals a string.
  if (oauth::first_query_value(pairs, "state") != state) return {PageStatus::invalid, Verdict::Then::keep_waiting, {}};
  if (oauth::first_query_value(pairs, "error")) return {PageStatus::error, Verdict::Then::end, errors::kSignInRefused};
  std::optional<std::string> code = oauth::first_query_value(pairs, "code");
  // Without a code there is nothing to exchange, so this counts as a stray request and not as a
  // refusal.
  if (!code || code->empty()) return {PageStatus::invalid, Verdict::Then::keep_waiting, {}};
  return {PageStatus::received, Verdict::Then::code, std::move(*code)};
}

// Serves the listeners until a callback brings the code or ends the sign-in.
Result<std::string> wait_for_code(oauth::LoopbackPair& listeners, const std::string& state, uint64_t generation,
                                  const OutlookConnectRequest& request) {
  // Measured on the steady clock, so a change of the system time neither shortens nor stretches
  // the wait.
  const auto deadline = Clock::now() + request.sign_in_time;
  // The browser may resolve localhost to IPv4 or IPv6, so both listeners are served when the
  // second one could be opened.
  std::vector<oauth::LoopbackListener*> all{&listeners.ipv4};
  if (listeners.ipv6) all.push_back(&*listeners.ipv6);
  auto same_sign_in = [generation] { return outlook_check_auth_generation(generation); };
  const oauth::ServeLimits limits{deadline, kReadTime, kHeadLimit, kReadPiece, kIdlePoll};
  std::optional<std::string> code = ZARP_TRY(oauth::serve_callbacks(
      all, limits, errors::kCallbackFailed, same_sign_in,
      [&](oauth::CallbackConnection& connection, const oauth::RequestHead& head) -> std::optional<Result<std::string>> {
        Verdict verdict = judge(head, state);
        // The browser gets its page before the verdict is acted on, so a refused sign-in shows a
        // result page as well.
        connection.answer(verdict.page == oauth::PageStatus::received,
                          oauth::render_integration_page(kPageProvider, request.locale, request.theme, verdict.page));
        if (verdict.then == Verdict::Then::end) return Result<std::string>(fail(std::move(verdict.text)));
        if (verdict.then == Verdict::Then::code) return Result<std::string>(std::move(verdict.text));
        // An empty optional asks for the next request; a Result, failure or code, ends the
        // serving.
        return std::nullopt;
      }));
  if (!code) return fail(errors::kSignInTimedOut);
  return std::move(*code);
}

const oauth::LoopbackPairTexts& listener_texts() {
  static const oauth::LoopbackPairTexts texts{errors::kCannotOpenPort, errors::kCannotOpenIpv6Port,
                                              errors::kNoSharedPort};
  return texts;
}

}  // namespace

std::string outlook_authorization_address(const std::string& client_id, const std::string& redirect_uri,
                                          const std::string& challenge, const std::string& state) {
  return net::net_settings().services.microsoft_oauth_authorize + "?client_id=" + percent_encode_unreserved(client_id) +
         "&redirect_uri=" + percent_encode_unreserved(redirect_uri) + "&response_type=code&response_mode=query" +
         "&scope=" + percent_encode_unreserved(kOutlookWriteScopes) + "&state=" + percent_encode_unreserved(state) +
         "&code_challenge=" + percent_encode_unreserved(challenge) +
         "&code_challenge_method=S256&prompt=select_account";
}

Status outlook_save_connected_credential(uint64_t generation, const OutlookCredential& credential,
                                         const OutlookEnv& env) {
  // The generation taken at the start of the sign-in goes along with the write, which ties the
  // stored credential to the sign-in that obtained it.
  return commit_calendar_auth(outlook_auth_lock(), generation, [&] {
    return credentials::credential_write(env.places.store, env.places.service, kOutlookCredentialAccount,
                                         outlook_credential_json(credential));
  });
}

Result<CalendarConnection> outlook_connect_task(const OutlookConnectRequest& request, const OutlookEnv& env) {
  // Checked before the generation is bumped, so a program without a client id leaves other Outlook
  // work undisturbed.
  if (env.client_id.empty()) return fail(errors::kClientUnconfigured);
  const uint64_t generation = ZARP_TRY(bump_calendar_auth_generation(outlook_auth_lock()));
  // The port is known only once the listeners are bound, so this must come before the redirect
  // address is built and the browser opened.
  oauth::LoopbackPair listeners = ZARP_TRY(oauth::bind_loopback_pair(listener_texts()));
  const std::string redirect_uri = "http://localhost:" + std::to_string(listeners.port) + "/";
  // The verifier stays here until the token exchange; the browser sees only its challenge, so the
  // code alone does not obtain tokens.
  const std::string verifier = ZARP_TRY(random_url_token());
  const std::string state = ZARP_TRY(random_url_token());
  const std::string address =
      outlook_authorization_address(env.client_id, redirect_uri, oauth::pkce_s256_challenge(verifier), state);
  Progress progress(request.on_progress);

  ZARP_TRY_STATUS(oauth::open_in_browser(request.shell_opener, address));
  progress.report("browser_opened");
  const std::string code = ZARP_TRY(wait_for_code(listeners, state, generation, request));
  // The code has arrived, so the port is released before the token and calendar requests.
  listeners.ipv4.close();
  if (listeners.ipv6) listeners.ipv6->close();
  progress.report("authorization_returned");

  // OAuth requires the same redirect_uri as in the authorization address, so both use the one
  // string built above.
  Json reply = ZARP_TRY(outlook_token_post({{"client_id", env.client_id},
                                            {"grant_type", "authorization_code"},
                                            {"code", code},
                                            {"redirect_uri", redirect_uri},
                                            {"code_verifier", verifier}}));
  OutlookCredential credential = ZARP_TRY(outlook_token_from_reply(reply, std::nullopt, env));
  progress.report("credentials_verified");

  std::optional<Json> me = ZARP_TRY(outlook_graph_request(
      credential.access_token, "GET", std::string(kGraphBaseUrl) + "/me?$select=id,mail,userPrincipalName"));
  if (!me) return fail(std::string(calendar::errors::kMicrosoftAccountUnreadable));
  // The label must be set before the credential is used to list calendars and is stored, as both
  // take this object.
  credential.account = ZARP_TRY(outlook_account_label(*me));
  std::vector<RemoteCalendar> calendars = ZARP_TRY(outlook_list_calendars(credential));
  progress.report("calendars_loaded");

  ZARP_TRY_STATUS(outlook_save_connected_credential(generation, credential, env));
  return CalendarConnection{credential.account, std::move(calendars), outlook_can_write_calendars(credential.scope)};
}

}  // namespace zarp::calendar::outlook
