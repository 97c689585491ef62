// Signing in to the hosted-model account in the browser: OAuth 2.0
// authorization code with PKCE (S256) and an OpenID Connect nonce, the
// browser sent back to a one-shot listener on 127.0.0.1 at "/auth/callback",
// the code exchanged at the token endpoint, the identity token's claims
// checked, the record saved. Blocks for as long as the user takes (at most
// the waiting time): run it on the blocking pool.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/agent/chatgpt/login.h"
#include "zarp/base/json.h"
#include "zarp/oauth/browser.h"

namespace zarp::agent::chatgpt {

inline constexpr std::string_view kCallbackPath = "/auth/callback";
inline constexpr const char* kScope = "openid profile email offline_access resource.invoke chatgpt.tokens.use.direct";

struct SignInOptions {
  std::optional<std::string> locale;
  std::optional<std::string> theme;
  // Opens the authorize page; empty: the desktop's browser (xdg-open).
  oauth::BrowserOpener opener;
  // How long the listener waits for the browser.
  std::chrono::milliseconds wait{std::chrono::seconds(300)};
};

// The command chatgpt_sign_in: the status of the new sign-in, `first` true
// when this sign-in wrote the plan notice marker.
Result<ChatgptStatus> chatgpt_sign_in(const ChatgptPlaces& places, const ChatgptSettings& settings,
                                      const SignInOptions& options);

// The command chatgpt_sign_in_cancel: ends every sign-in that waits for the
// browser now; one that has not reached its wait yet, or starts later, goes on.
void chatgpt_sign_in_cancel();

// The claims of an identity token (its second part, base64url, as JSON; the
// signature is not checked); nothing when it does not decode.
std::optional<Json> id_token_claims(std::string_view token);

// aud (text or array) holds the client, exp (an integer) is in the future,
// nonce and iss match.
bool id_token_claims_accepted(const Json& claims, std::string_view client_id, std::string_view nonce,
                              std::string_view issuer, int64_t now_ms);

}  // namespace zarp::agent::chatgpt
