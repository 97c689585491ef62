#include "zarp/calendar/google/google_connect.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "google_oauth_client.h"
#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"
#include "zarp/base/json.h"
#include "zarp/calendar/google/event_mapping.h"
#include "zarp/calendar/google/google_calendars.h"
#include "zarp/calendar/text/unicode_text.h"
#include "zarp/net/net_settings.h"
#include "zarp/oauth/integration_page.h"
#include "zarp/oauth/pkce.h"
#include "zarp/oauth/query_params.h"

namespace zarp::calendar::google {
namespace {

void progress(const GoogleConnectRequest& request, const char* step) {
  if (request.on_progress) request.on_progress(dump_json(Json(step)));
}

const oauth::CallbackTexts& callback_texts() {
  static const oauth::CallbackTexts texts{errors::kCannotWait, errors::kWaitTimedOut, errors::kAcceptFailed,
                                          errors::kReadTimedOut, errors::kReadFailed};
  return texts;
}

struct Decision {
  Result<std::string> code;
  oauth::PageStatus page;
};

bool is_callback_path(std::string_view target) {
  return target.substr(0, target.find('?')) == oauth::kLoopbackCallbackPath;
}

Decision decide(const std::string& target, const std::string& expected_state) {
  using oauth::query_param_value;
  if (query_param_value(target, "state") != expected_state)
    return {fail(errors::kStateMismatch), oauth::PageStatus::invalid};
  if (query_param_value(target, "error")) return {fail(errors::kCancelled), oauth::PageStatus::error};
  auto code = query_param_value(target, "code");
  if (code && !code->empty()) return {*code, oauth::PageStatus::received};
  return {fail(errors::kNoCode), oauth::PageStatus::invalid};
}

}  // namespace

GoogleOAuthClient google_build_client() { return {build::kClientId, build::kClientSecret}; }

std::string google_authorization_address(const std::string& client_id, const std::string& redirect_uri,
                                         const std::string& challenge, const std::string& state) {
  return net::net_settings().services.google_oauth_authorize + "?client_id=" + percent_encode_unreserved(client_id) +
         "&redirect_uri=" + percent_encode_unreserved(redirect_uri) + "&response_type=code" +
         "&scope=" + percent_encode_unreserved(google_default_scope()) +
         "&code_challenge=" + percent_encode_unreserved(challenge) + "&code_challenge_method=S256" +
         "&state=" + percent_encode_unreserved(state) + "&access_type=offline" + "&prompt=consent";
}

Result<std::string> google_wait_for_callback(oauth::LoopbackListener& listener, const std::string& expected_state,
                                             const std::optional<std::string>& locale,
                                             const std::optional<std::string>& theme,
                                             const oauth::CallbackLimits& limits) {
  const auto waiting_since = std::chrono::steady_clock::now();
  while (true) {
    oauth::CallbackLimits left = limits;
    left.wait =
        std::max(std::chrono::milliseconds(0), limits.wait - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                 std::chrono::steady_clock::now() - waiting_since));
    oauth::CallbackConnection connection = ZARP_TRY(listener.accept_one(callback_texts(), left));
    const std::string& target = connection.target();
    // A request the browser makes on its own (the site icon) or any other
    // stray request gets the "invalid" page and the sign-in keeps waiting;
    // only the redirect itself decides.
    if (!is_callback_path(target)) {
      connection.answer(false,
                        oauth::render_integration_page("google-calendar", locale, theme, oauth::PageStatus::invalid));
      continue;
    }
    Decision decision = decide(target, expected_state);
    connection.answer(decision.page == oauth::PageStatus::received,
                      oauth::render_integration_page("google-calendar", locale, theme, decision.page));
    return std::move(decision.code);
  }
}

Result<TokenResponse> google_exchange_code(const std::string& client_id, const std::string& client_secret,
                                           const std::string& redirect_uri, const std::string& code,
                                           const std::string& verifier) {
  return google_token_request({{"code", code},
                               {"client_id", client_id},
                               {"client_secret", client_secret},
                               {"redirect_uri", redirect_uri},
                               {"grant_type", "authorization_code"},
                               {"code_verifier", verifier}});
}

namespace {

Status remove_legacy_file(const GoogleEnv& env) {
  auto legacy = credentials::legacy_google_auth_path(env.places);
  if (!legacy) return ok();
  std::error_code ec;
  if (!std::filesystem::remove(*legacy, ec) && ec && ec != std::errc::no_such_file_or_directory)
    return fail(credentials::errors::kGoogleLegacyNotRemoved + ec.message());
  return ok();
}

}  // namespace

Status google_save_new_token(uint64_t generation, const GoogleSecret& record, const GoogleEnv& env) {
  return commit_calendar_auth(google_auth_lock(), generation, [&]() -> Status {
    auto written = credentials::credential_write(env.places.store, env.places.service, credentials::kGoogleAccount,
                                                 credentials::google_secret_to_json(record));
    if (!written) return fail(errors::kSaveFailed + written.error());
    return remove_legacy_file(env);
  });
}

Result<CalendarConnection> google_connect_flow(const GoogleConnectRequest& request, const GoogleEnv& env) {
  const std::string client_id(trim_unicode_white_space(request.client.client_id));
  const std::string client_secret(trim_unicode_white_space(request.client.client_secret));
  if (client_id.empty() || client_secret.empty()) return fail(errors::kClientUnconfigured);

  const uint64_t generation = ZARP_TRY(bump_calendar_auth_generation(google_auth_lock()));
  auto bound = oauth::LoopbackListener::bind();
  if (!bound) return fail(errors::kCannotBind + bound.error());
  oauth::LoopbackListener listener = std::move(bound).value();
  auto port = listener.port();
  if (!port) return fail(errors::kNoPort + port.error());

  const std::string redirect_uri = oauth::loopback_redirect_uri(*port);
  const std::string verifier = ZARP_TRY(random_url_token());
  const std::string state = ZARP_TRY(random_url_token());
  const std::string address =
      google_authorization_address(client_id, redirect_uri, oauth::pkce_s256_challenge(verifier), state);
  ZARP_TRY_STATUS(oauth::open_in_browser(request.shell_opener, address));
  progress(request, "browser_opened");

  const std::string code =
      ZARP_TRY(google_wait_for_callback(listener, state, request.locale, request.theme, request.callback_limits));
  listener.close();
  progress(request, "authorization_returned");

  TokenResponse tokens = ZARP_TRY(google_exchange_code(client_id, client_secret, redirect_uri, code, verifier));
  if (!tokens.refresh_token) return fail(errors::kNoRefreshToken);
  GoogleSecret record;
  record.access_token = tokens.access_token;
  record.refresh_token = *tokens.refresh_token;
  record.expires_at = token_expires_at(tokens.expires_in, env);
  record.client_id = client_id;
  record.client_secret = client_secret;
  record.scope = google_requested_scope(tokens.scope);
  progress(request, "credentials_verified");

  GoogleCalendarList list = ZARP_TRY(google_list_calendars(record.access_token, env));
  progress(request, "calendars_loaded");

  const bool can_write = google_scopes_allow_write(record.scope);
  if (!can_write)
    for (auto& calendar : list.calendars) calendar.writable = false;
  record.email = list.primary_id.value_or("");
  const std::string account = record.email.empty() ? errors::kFallbackAccount : record.email;
  ZARP_TRY_STATUS(google_save_new_token(generation, record, env));
  return CalendarConnection{account, std::move(list.calendars), can_write};
}

}  // namespace zarp::calendar::google
