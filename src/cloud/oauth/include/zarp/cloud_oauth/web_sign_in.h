// The web sign-in of the cloud account: the web application's login page in
// the user's browser, a one-shot listener on 127.0.0.1 for its redirect to
// "/cloud-auth/<token>" (the token a fresh random_url_token, the PKCE
// verifier another), the answer page with provider "account". This is the
// part before the token exchange; the command then takes the cloud account
// lock and finishes with zarp/cloud_auth/account_commands.h.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"
#include "zarp/cloud_auth/config.h"
#include "zarp/oauth/browser.h"
#include "zarp/oauth/loopback_listener.h"

namespace zarp::cloud_oauth {

inline constexpr std::string_view kCallbackPrefix = "/cloud-auth/";
inline constexpr std::size_t kMaxCode = 16384;
inline constexpr std::size_t kMaxRequestLine = 16384;

// One web sign-in at a time in the process: held from the command's start to
// its end, the token exchange included.
class WebSignInPermit {
 public:
  // Nothing when a web sign-in runs already.
  static std::unique_ptr<WebSignInPermit> try_take();
  ~WebSignInPermit();
  WebSignInPermit(const WebSignInPermit&) = delete;
  WebSignInPermit& operator=(const WebSignInPermit&) = delete;

 private:
  WebSignInPermit() = default;
};

// The web application's origin: https, or http on 127.0.0.1 or localhost;
// path "/" at most, nothing else. Its login page, or CLOUD_INVALID_URL.
Result<std::string> web_login_url(std::string_view web_app_origin);

// The authorize address: the login page with desktop, callback, challenge and
// supabase (form-encoded, in this order), then locale ("zh" or "en" only) and
// theme (one of the appearance's themes only). CLOUD_INVALID_URL when the
// login address is not a "/login" page of an admitted origin.
Result<std::string> cloud_login_url(std::string_view login_url, std::string_view redirect, std::string_view challenge,
                                    std::string_view supabase_url, const std::optional<std::string>& locale,
                                    const std::optional<std::string>& theme);

// What one callback request means.
enum class CallbackOutcome { received, error, invalid };
struct CallbackVerdict {
  CallbackOutcome outcome = CallbackOutcome::invalid;
  std::string code;  // when received
};
CallbackVerdict judge_cloud_callback(const oauth::RequestHead& head, std::string_view callback_path);

struct WebSignInLimits {
  std::chrono::milliseconds wait{std::chrono::seconds(300)};
  std::chrono::milliseconds per_connection{std::chrono::seconds(2)};
};

struct WebCallback {
  std::string code;
  std::string verifier;
};

// From the login address to the browser's code: binds the listener, opens
// the authorize address, serves callbacks until one carries a code or an
// error, or the wait ends. CLOUD_NETWORK_ERROR (listener, browser, accept),
// CLOUD_INVALID_URL, CLOUD_OAUTH_CANCELLED, CLOUD_OAUTH_TIMEOUT.
Result<WebCallback> wait_for_web_callback(const cloud_auth::CloudConfig& normal_config, std::string_view web_app_origin,
                                          const std::optional<std::string>& locale,
                                          const std::optional<std::string>& theme, const oauth::BrowserOpener& opener,
                                          const WebSignInLimits& limits = {});

}  // namespace zarp::cloud_oauth
