/*
 * Takes a web application's origin and comes back with the code its login page sent and the
 * matching PKCE verifier. wait_for_web_callback checks the origin, binds the listener, builds the
 * redirect from the bound port and a fresh token, opens the browser and then has
 * judge_cloud_callback rule on each request. A received code or an error ends the serving, while
 * an invalid request is answered and the wait goes on. The permit is a process-wide flag that the
 * wait does not look at, so the caller has to take it first and keep it.
 */
#include "zarp/cloud_oauth/web_sign_in.h"

#include <atomic>

#include "zarp/base/crypto.h"
#include "zarp/base/utf8.h"
#include "zarp/calendar/text/url.h"
#include "zarp/net/http.h"
#include "zarp/oauth/integration_page.h"
#include "zarp/oauth/pkce.h"
#include "zarp/oauth/query_params.h"

namespace zarp::cloud_oauth {

namespace {

// One flag for the whole process, atomic because permits may be taken and released on different
// threads.
std::atomic<bool>& permit_taken() {
  static std::atomic<bool> taken{false};
  return taken;
}

// https, or http on the two loopback names; a host, no credentials.
bool admitted_origin(const calendar::Url& url) {
  // Host names are compared as exact text, so http on "[::1]" is not admitted. The port is not
  // restricted.
  if (!url.host || url.host->empty() || !url.username.empty() || !url.password.empty()) return false;
  if (url.scheme == "https") return true;
  return url.scheme == "http" && (*url.host == "127.0.0.1" || *url.host == "localhost");
}

// A fixed ASCII set: unlike std::isspace it does not depend on the locale and accepts negative
// char values.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Runs of spaces count as one separator and give no empty words: " GET  /a " yields "GET" and
// "/a". The views point into the text behind `line` and must not outlive it.
std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

}  // namespace

// Test and set happen in one atomic step, so of two threads calling together just one gets a
// permit.
std::unique_ptr<WebSignInPermit> WebSignInPermit::try_take() {
  bool expected = false;
  if (!permit_taken().compare_exchange_strong(expected, true)) return nullptr;
  // The constructor is private, which std::make_unique could not reach.
  return std::unique_ptr<WebSignInPermit>(new WebSignInPermit());
}

// Objects come only from a successful try_take and cannot be copied, so a release always belongs
// to the permit that set the flag.
WebSignInPermit::~WebSignInPermit() { permit_taken().store(false); }

Result<std::string> web_login_url(std::string_view web_app_origin) {
  const std::string trimmed = trim_unicode_space(web_app_origin);
  std::optional<calendar::Url> url = calendar::parse_url(trimmed);
  // An origin written without a path has the pathname "/". A query or fragment is refused, not
  // dropped.
  if (!url || !admitted_origin(*url) || url->pathname() != "/" || url->query || url->fragment)
    return fail(FailureCode::cloud_invalid_url);
  std::optional<calendar::Url> login = calendar::parse_url("/login", &*url);
  if (!login) return fail(FailureCode::cloud_invalid_url);
  return login->href();
}

Result<std::string> cloud_login_url(std::string_view login_url, std::string_view redirect, std::string_view challenge,
                                    std::string_view supabase_url, const std::optional<std::string>& locale,
                                    const std::optional<std::string>& theme) {
  std::optional<calendar::Url> url = calendar::parse_url(login_url);
  // The origin is checked again because the login address arrives as plain text that need not come
  // from web_login_url.
  if (!url || !admitted_origin(*url) || url->pathname() != "/login" || url->query || url->fragment)
    return fail(FailureCode::cloud_invalid_url);
  std::string query = net::form_urlencode({{"desktop", "1"},
                                           {"callback", std::string(redirect)},
                                           {"challenge", std::string(challenge)},
                                           {"supabase", std::string(supabase_url)}});
  // The locale is appended without encoding, which works because only these two literal values get
  // through.
  if (locale && (*locale == "zh" || *locale == "en")) query += "&locale=" + *locale;
  if (std::optional<std::string> kept = oauth::integration_theme(theme)) query += "&theme=" + *kept;
  url->query = std::move(query);
  return url->href();
}

// A default verdict is invalid, so each `return {}` below refuses the request.
CallbackVerdict judge_cloud_callback(const oauth::RequestHead& head, std::string_view callback_path) {
  const std::size_t line_end = head.text.find("\r\n");
  // Without a line end the request line may have been cut off, so a code in it could be
  // incomplete.
  if (line_end == std::string::npos) return {};
  const std::string_view line = std::string_view(head.text).substr(0, line_end);
  // The head arrives as lossy UTF-8: a replacement character stands for bytes that were not UTF-8.
  if (line.find("\xEF\xBF\xBD") != std::string_view::npos) return {};
  const std::vector<std::string_view> words = split_words(line);
  // The method is case-sensitive. The version word is not required.
  if (words.size() < 2 || words[0] != "GET") return {};
  const std::string_view target = words[1];
  if (!target.starts_with("/") || target.starts_with("//")) return {};
  std::optional<calendar::Url> url = calendar::parse_url("http://127.0.0.1" + std::string(target));
  // The path includes the token, so a request that does not know it is invalid whatever its query
  // says.
  if (!url || url->pathname() != callback_path) return {};
  const oauth::QueryPairs pairs = oauth::form_query_pairs(url->query.value_or(""));
  std::size_t codes = 0;
  std::string code;
  for (const auto& [key, value] : pairs) {
    // Returns whatever pairs came before, so "?code=abc&error=denied" is an error and its code is
    // discarded.
    if (key == "error" || key == "error_code") return {CallbackOutcome::error, {}};
    if (key == "code") {
      ++codes;
      code = value;
    }
  }
  // Counting refuses repeats: "?code=a&code=b" leaves `codes` at 2. The size is that of the
  // decoded value.
  if (codes != 1 || code.empty() || code.size() > kMaxCode) return {};
  return {CallbackOutcome::received, std::move(code)};
}

Result<WebCallback> wait_for_web_callback(const cloud_auth::CloudConfig& normal_config, std::string_view web_app_origin,
                                          const std::optional<std::string>& locale,
                                          const std::optional<std::string>& theme, const oauth::BrowserOpener& opener,
                                          const WebSignInLimits& limits) {
  const std::string login_url = ZARP_TRY(web_login_url(web_app_origin));
  Result<oauth::LoopbackListener> bound = oauth::LoopbackListener::bind();
  if (!bound.ok()) return fail(FailureCode::cloud_network_error);
  oauth::LoopbackListener listener = std::move(bound).value();
  // The redirect has to name the port, which is known only once the listener is bound.
  Result<uint16_t> port = listener.port();
  if (!port.ok()) return fail(FailureCode::cloud_network_error);

  Result<std::string> token = random_url_token();
  if (!token.ok()) return fail(FailureCode::cloud_network_error);
  const std::string callback_path = std::string(kCallbackPrefix) + token.value();
  const std::string redirect = "http://127.0.0.1:" + std::to_string(port.value()) + callback_path;
  // Separate from the token: the browser gets only the challenge derived from it, and the verifier
  // itself goes back to the caller.
  Result<std::string> verifier = random_url_token();
  if (!verifier.ok()) return fail(FailureCode::cloud_network_error);
  const std::string authorize = ZARP_TRY(cloud_login_url(login_url, redirect, oauth::pkce_s256_challenge(*verifier),
                                                         normal_config.supabase_url, locale, theme));
  // Comes after the bind, so the port in the redirect is already held when the login page sends
  // the browser there.
  if (!oauth::open_in_browser(opener, authorize).ok()) return fail(FailureCode::cloud_network_error);

  oauth::ServeLimits serve;
  // The wait is counted from after the browser was opened, so a slow start does not shorten it.
  serve.deadline = std::chrono::steady_clock::now() + limits.wait;
  serve.read = limits.per_connection;
  serve.max_head = kMaxRequestLine;
  serve.piece = 512;
  const std::string accept_failed(failure_code_text(FailureCode::cloud_network_error));
  // An empty optional keeps the serving going; a value, be it a code or a failure, ends it.
  auto judge = [&](oauth::CallbackConnection& connection,
                   const oauth::RequestHead& head) -> std::optional<Result<std::string>> {
    const CallbackVerdict verdict = judge_cloud_callback(head, callback_path);
    const oauth::PageStatus status = verdict.outcome == CallbackOutcome::received ? oauth::PageStatus::received
                                     : verdict.outcome == CallbackOutcome::error  ? oauth::PageStatus::error
                                                                                  : oauth::PageStatus::invalid;
    // The page is sent before the verdict is returned, so a refused request gets an answer too.
    // The first argument is true only for a received code.
    connection.answer(verdict.outcome == CallbackOutcome::received,
                      oauth::render_integration_page("account", locale, theme, status), limits.per_connection);
    if (verdict.outcome == CallbackOutcome::invalid) return std::nullopt;
    if (verdict.outcome == CallbackOutcome::error) return Result<std::string>(fail(FailureCode::cloud_oauth_cancelled));
    return Result<std::string>(verdict.code);
  };
  Result<std::optional<std::string>> waited = oauth::serve_callbacks({&listener}, serve, accept_failed, {}, judge);
  // Closed before the result is looked at, so the port is released on each of the paths below.
  listener.close();
  if (!waited.ok()) {
    // The callback's own refusal, or the listener's accept failure.
    if (waited.is(failure_kind(FailureCode::cloud_oauth_cancelled))) return waited.failure();
    return fail(FailureCode::cloud_network_error);
  }
  // Success without a value means the deadline passed and no request had carried a code or an
  // error.
  if (!waited->has_value()) return fail(FailureCode::cloud_oauth_timeout);
  return WebCallback{std::move(**waited), std::move(*verifier)};
}

}  // namespace zarp::cloud_oauth
