// A local HTTPS stand-in for the hosted-model account service (authorize,
// token, revoke, model list) and a test browser: a real program, started by
// the sign-in like the desktop's opener, that follows the authorize page's
// redirect back to the loopback listener.
#pragma once

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "fake_http_server.h"
#include "zarp/agent/chatgpt/login.h"
#include "zarp/agent/chatgpt/settings.h"
#include "zarp/base/encoding.h"
#include "zarp/base/json.h"
#include "zarp/credentials/store.h"
#include "zarp/net/net_settings.h"
#include "zarp/oauth/query_params.h"

namespace zarp::agent::chatgpt::testing {

namespace fs = std::filesystem;
using net::testing::FakeRequest;
using net::testing::FakeResponse;

inline std::string make_id_token(const Json& claims) {
  return base64url_encode_nopad(R"({"alg":"none"})") + "." + base64url_encode_nopad(dump_json(claims)) + ".sig";
}

inline oauth::QueryPairs query_of(const std::string& target) {
  const auto q = target.find('?');
  return oauth::form_query_pairs(q == std::string::npos ? "" : target.substr(q + 1));
}

inline std::string value_of(const oauth::QueryPairs& pairs, std::string_view name) {
  return oauth::first_query_value(pairs, name).value_or("");
}

// The fake service's state; the handler reads it under its lock.
struct AccountService {
  std::mutex mutex;
  std::string nonce, challenge;
  // Builds the identity token's claims from the sign-in's nonce.
  std::function<Json(const std::string& nonce)> claims;
  std::string scope = "openid email chatgpt.tokens.use.direct";
  bool refuse_callback = false;  // the authorize page redirects with error=access_denied
  std::string callback_client;   // non-empty: the redirect carries this client_id
  int revoke_status = 200;
  std::string refresh_error;  // non-empty: the refresh grant is refused with it
  std::atomic<int> token_calls{0}, refresh_calls{0}, revoke_calls{0};
  std::string models_body = R"({"models":[]})";
  int models_status = 200;
};

inline FakeResponse answer(AccountService& s, const FakeRequest& r) {
  std::lock_guard lock(s.mutex);
  const std::string path = r.target.substr(0, r.target.find('?'));
  if (path == "/api/accounts/authorize") {
    auto q = query_of(r.target);
    s.nonce = value_of(q, "nonce");
    s.challenge = value_of(q, "code_challenge");
    std::string location = value_of(q, "redirect_uri") + "?state=" + value_of(q, "state");
    location += s.refuse_callback ? "&error=access_denied" : "&code=the-code";
    if (!s.callback_client.empty()) location += "&client_id=" + s.callback_client;
    return FakeResponse{302, {{"Location", location}}, ""};
  }
  if (path == "/api/accounts/oauth/token") {
    ++s.token_calls;
    auto form = oauth::form_query_pairs(r.body);
    if (value_of(form, "grant_type") == "refresh_token") {
      ++s.refresh_calls;
      if (!s.refresh_error.empty()) return FakeResponse{400, {}, R"({"error":")" + s.refresh_error + R"("})"};
      return FakeResponse{200, {}, R"({"access_token":"access-2","expires_in":3600})"};
    }
    Json answer = {{"access_token", "access-1"},
                   {"refresh_token", "refresh-1"},
                   {"expires_in", 3600},
                   {"scope", s.scope},
                   {"id_token", make_id_token(s.claims(s.nonce))}};
    return FakeResponse{200, {}, dump_json(answer)};
  }
  if (path == "/api/accounts/oauth/revoke") {
    ++s.revoke_calls;
    return FakeResponse{s.revoke_status, {}, ""};
  }
  if (path == "/v1/models") return FakeResponse{s.models_status, {}, s.models_body};
  return FakeResponse{404, {}, ""};
}

// A temporary folder with certificates, a credential store, a data folder,
// the fake service and the settings that point at it.
class AccountFixture {
 public:
  AccountFixture() {
    std::string pattern = (fs::temp_directory_path() / "zarp-chatgpt-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    root = pattern;
    certs = net::testing::make_test_certificates(root / "tls");
    store.emplace(root / "credentials");
    server.emplace([this](const FakeRequest& r) { return answer(service, r); }, &certs);
    net::NetSettings n = net::build_net_settings();
    n.transport.ca_file = certs.ca_file.string();
    n.transport.proxy = "";
    net_scope.emplace(n);
    settings = ChatgptSettings{"client-1", server->url(""), server->url("/v1"), "Zarp Calendar"};
    service.claims = [this](const std::string& nonce) {
      return Json{{"aud", "client-1"},
                  {"exp", chatgpt_now_ms() / 1000 + 600},
                  {"nonce", nonce},
                  {"iss", settings.account_origin},
                  {"email", "ada@example.test"}};
    };
  }
  ~AccountFixture() {
    server.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  ChatgptPlaces places() { return ChatgptPlaces{*store, "zarp.test.app", root / "data"}; }

  fs::path root;
  net::testing::TestCertificates certs;
  std::optional<credentials::CredentialStore> store;
  AccountService service;
  std::optional<net::testing::FakeHttpServer> server;
  std::optional<net::ScopedNetSettings> net_scope;
  ChatgptSettings settings;
};

}  // namespace zarp::agent::chatgpt::testing
