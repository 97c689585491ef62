/*
 * Runs the browser sign-in from start to finish. It binds a local listener, opens the authorize
 * page with fresh random values, waits for a callback that carries the right state, exchanges the
 * code and checks the identity token before anything is saved. Cancelling works through a shared
 * counter that the waiting loop compares with the value it saw at its start. The order matters:
 * the port must be known before the address is built, and the login is stored only after every
 * check has passed.
 */
#include "zarp/agent/chatgpt/sign_in.h"

#include <atomic>

#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"
#include "zarp/base/utf8.h"
#include "zarp/oauth/integration_page.h"
#include "zarp/oauth/loopback_listener.h"
#include "zarp/oauth/pkce.h"
#include "zarp/oauth/query_params.h"

namespace zarp::agent::chatgpt {
namespace {

using namespace std::chrono_literals;

// Bumped by every cancel; a waiting sign-in ends when it sees a value other
// than the one it started its wait with, so nothing is left for later ones.
std::atomic<uint64_t>& cancel_generation() {
  static std::atomic<uint64_t> generation{0};
  return generation;
}

// Measured on the code taken from the query; a longer one makes the callback invalid.
constexpr size_t kMaxCodeBytes = 16384;

// Starts as invalid, so each early return in judge_callback refuses the request. The code and
// client are filled in only with the code verdict.
struct Callback {
  enum class Verdict { invalid, refused, code } verdict = Verdict::invalid;
  std::string code;
  std::optional<std::string> client_id;
};

// Sorts a request into a usable code, a refusal by the account service, or an unrelated request
// that should not end the wait.
Callback judge_callback(const oauth::RequestHead& head, std::string_view state) {
  Callback invalid;
  if (!head.complete()) return invalid;
  const std::string_view text = head.text;
  const std::string_view line = text.substr(0, text.find("\r\n"));
  if (!is_valid_utf8(line)) return invalid;
  if (head.method() != "GET") return invalid;
  const std::string target = head.target();
  // Only a plain path is accepted: a full address or a target starting with two slashes, which
  // would name a host, is not.
  if (target.empty() || target.front() != '/' || target.starts_with("//")) return invalid;
  const std::string_view without_fragment = std::string_view(target).substr(0, target.find('#'));
  const size_t question = without_fragment.find('?');
  if (without_fragment.substr(0, question) != kCallbackPath) return invalid;
  // For "/auth/callback?state=s&code=c" the path before the question mark is compared above and
  // the pairs are state=s and code=c. Without a question mark the list is built from an empty
  // text.
  const auto pairs = oauth::form_query_pairs(
      question == std::string_view::npos ? std::string_view() : without_fragment.substr(question + 1));
  auto got_state = oauth::first_query_value(pairs, "state");
  // Checked before the error parameter, so a request without this sign-in's state cannot end the
  // wait as a refusal.
  if (!got_state || *got_state != state) return invalid;
  if (oauth::first_query_value(pairs, "error")) return Callback{Callback::Verdict::refused, {}, {}};
  auto code = oauth::first_query_value(pairs, "code");
  if (!code || code->empty() || code->size() > kMaxCodeBytes) return invalid;
  return Callback{Callback::Verdict::code, *code, oauth::first_query_value(pairs, "client_id")};
}

}  // namespace

// Only raises the counter. A waiting sign-in notices it at its next before_round call, so it ends
// shortly afterwards and not at this instant.
void chatgpt_sign_in_cancel() { ++cancel_generation(); }

// From "h.p.s" it takes "p"; a third part is not required. Trailing padding is removed first, so
// padded and unpadded tokens reach the decoder in the same form. The result may be any JSON value,
// and the check for an object is left to id_token_claims_accepted.
std::optional<Json> id_token_claims(std::string_view token) {
  const size_t dot = token.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view part = token.substr(dot + 1);
  part = part.substr(0, part.find('.'));
  while (!part.empty() && part.back() == '=') part.remove_suffix(1);
  auto bytes = base64url_decode(part);
  if (!bytes) return std::nullopt;
  auto parsed = parse_json(*bytes);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

bool id_token_claims_accepted(const Json& claims, std::string_view client_id, std::string_view nonce,
                              std::string_view issuer, int64_t now_ms) {
  if (!claims.is_object()) return false;
  auto text_is = [](const Json& v, std::string_view want) { return v.is_string() && v.get<std::string>() == want; };
  auto aud = claims.find("aud");
  if (aud == claims.end()) return false;
  // A single text must equal the client; in a list one matching entry is enough, and entries that
  // are not text are passed over.
  bool audience = text_is(*aud, client_id);
  if (aud->is_array())
    for (const Json& a : *aud) audience = audience || text_is(a, client_id);
  if (!audience) return false;
  auto exp = claims.find("exp");
  if (exp == claims.end() || !exp->is_number_integer()) return false;
  // Keeps the multiplication by 1000 below from overflowing at either end of the signed range.
  if (exp->is_number_unsigned() ? exp->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX / 1000)
                                : exp->get<int64_t>() < INT64_MIN / 1000)
    return false;
  const int64_t exp_ms =
      exp->is_number_unsigned() ? static_cast<int64_t>(exp->get<uint64_t>()) * 1000 : exp->get<int64_t>() * 1000;
  // The moment of expiry already counts as expired: with exp 100, a now_ms of 99999 passes and
  // 100000 does not.
  if (now_ms >= exp_ms) return false;
  auto got_nonce = claims.find("nonce");
  if (got_nonce == claims.end() || !text_is(*got_nonce, nonce)) return false;
  auto iss = claims.find("iss");
  return iss != claims.end() && text_is(*iss, issuer);
}

// Blocks through the browser wait and the token request. A failure at any step before the save
// leaves an earlier stored login as it was.
Result<ChatgptStatus> chatgpt_sign_in(const ChatgptPlaces& places, const ChatgptSettings& settings,
                                      const SignInOptions& options) {
  const std::string configured = trim_unicode_space(settings.client_id);
  if (!chatgpt_available(settings)) return fail(errors::kNotEnabled);
  const bool dynamic = configured == kDynamicClient;
  const std::string host_id = ZARP_TRY(chatgpt_host_id(places.data));

  // Bound before the browser opens, because the port goes into the redirect address and the
  // callback needs someone listening.
  auto bound = oauth::LoopbackListener::bind();
  if (!bound) return fail(kinds::kNetwork, errors::kNetwork);
  oauth::LoopbackListener listener = std::move(*bound);
  auto port = listener.port();
  if (!port) return fail(kinds::kNetwork, errors::kNetwork);
  const std::string redirect_uri = "http://127.0.0.1:" + std::to_string(*port) + std::string(kCallbackPath);

  // Three independent values: the verifier proves at the exchange that the same program asks, the
  // state ties the callback to this attempt, and the nonce ties the identity token to it.
  const std::string verifier = ZARP_TRY(random_url_token());
  const std::string state = ZARP_TRY(random_url_token());
  const std::string nonce = ZARP_TRY(random_url_token());

  std::vector<std::pair<std::string, std::string>> query;
  // In dynamic mode no identifier exists yet, so a placeholder is sent and the real one is
  // expected back in the callback.
  query.emplace_back("client_id", dynamic ? kDynamicClientPlaceholder : configured);
  if (dynamic) query.emplace_back("agent_name_hint", settings.product_name);
  query.emplace_back("ext_agent_host_id", host_id);
  query.emplace_back("response_type", "code");
  query.emplace_back("redirect_uri", redirect_uri);
  query.emplace_back("resource", settings.api_base);
  query.emplace_back("scope", kScope);
  query.emplace_back("state", state);
  query.emplace_back("nonce", nonce);
  // Only the derived challenge passes through the browser; the verifier itself first leaves the
  // program in the token request.
  query.emplace_back("code_challenge", oauth::pkce_s256_challenge(verifier));
  query.emplace_back("code_challenge_method", "S256");
  const std::string authorize = chatgpt_authorize_url(settings) + "?" + net::form_urlencode(query);

  const Status opened = options.opener ? options.opener(authorize) : oauth::open_browser_fallback(authorize);
  if (!opened) return fail(errors::kBrowser);

  // The wait: the browser's callback, a cancel, or the waiting time.
  const uint64_t generation = cancel_generation().load();
  oauth::ServeLimits limits;
  // Counted from after the browser was opened, on the steady clock, so a change of the system time
  // neither shortens nor extends the wait.
  limits.deadline = std::chrono::steady_clock::now() + options.wait;
  limits.read = 2s;
  limits.max_head = 32768;
  limits.piece = 1024;
  std::optional<std::string> returned_client;
  // An empty return means no verdict, so a stray request, such as the browser asking for an icon,
  // does not end the sign-in. The page is answered before the verdict is returned, so "received"
  // tells the user that the code arrived, not that the exchange succeeded.
  auto judge = [&](oauth::CallbackConnection& connection,
                   const oauth::RequestHead& head) -> std::optional<Result<std::string>> {
    Callback callback = judge_callback(head, state);
    const auto page_status = callback.verdict == Callback::Verdict::code      ? oauth::PageStatus::received
                             : callback.verdict == Callback::Verdict::refused ? oauth::PageStatus::error
                                                                              : oauth::PageStatus::invalid;
    connection.answer(callback.verdict != Callback::Verdict::invalid,
                      oauth::render_integration_page("chatgpt", options.locale, options.theme, page_status));
    if (callback.verdict == Callback::Verdict::invalid) return std::nullopt;
    if (callback.verdict == Callback::Verdict::refused) return Result<std::string>(fail(errors::kCancelled));
    returned_client = callback.client_id;
    return Result<std::string>(std::move(callback.code));
  };
  auto before_round = [&]() -> Status {
    if (cancel_generation().load() != generation) return fail(errors::kCancelled);
    return ok();
  };
  auto waited = oauth::serve_callbacks({&listener}, limits, errors::kNetwork, before_round, judge);
  listener.close();
  if (!waited) return waited.failure();
  // No failure and no value means that the waiting time ran out without a usable callback.
  if (!waited->has_value()) return fail(errors::kTimedOut);
  const std::string code = std::move(**waited);

  std::string client_id = configured;
  // Dynamic mode cannot go on without the identifier from the callback. With a configured client
  // the callback may leave it out, but a different one is refused.
  if (dynamic) {
    if (!returned_client) return fail(errors::kNotRegistered);
    client_id = *returned_client;
  } else if (returned_client && *returned_client != configured) {
    return fail(errors::kUnexpectedClient);
  }

  // The redirect address must be the same text as in the authorize request, since OAuth has the
  // server compare the two.
  auto answer = ZARP_TRY(chatgpt_token_request(settings, {{"grant_type", "authorization_code"},
                                                          {"client_id", client_id},
                                                          {"code", code},
                                                          {"code_verifier", verifier},
                                                          {"redirect_uri", redirect_uri},
                                                          {"resource", settings.api_base}}));
  if (!answer.is_object()) return fail(errors::kBadTokens);
  auto id_token = answer.find("id_token");
  if (id_token == answer.end() || !id_token->is_string()) return fail(errors::kBadTokens);
  auto claims = id_token_claims(id_token->get<std::string>());
  if (!claims) return fail(errors::kBadTokens);
  // In dynamic mode the audience is checked against the identifier just handed out, not the
  // placeholder.
  if (!id_token_claims_accepted(*claims, client_id, nonce, settings.account_origin, chatgpt_now_ms()))
    return fail(errors::kClaimsRefused);
  std::optional<std::string> email;
  // The address is optional: a token without it, or with a value that is not text, still signs in.
  if (auto e = claims->find("email"); e != claims->end() && e->is_string()) email = e->get<std::string>();
  // No earlier login is passed, so the answer must bring its own refresh token, and an answer
  // without a scope gives a login that is not direct. The client goes into the record because
  // later refreshes send it.
  auto login = ZARP_TRY(chatgpt_login_from_token_answer(answer, std::nullopt, client_id, email, chatgpt_now_ms()));
  const bool first = ZARP_TRY(chatgpt_login_save_new(places, login));
  return ChatgptStatus{true, true, email, login.direct, first};
}

}  // namespace zarp::agent::chatgpt
