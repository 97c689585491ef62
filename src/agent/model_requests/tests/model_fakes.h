// Model services for the tests of the requests that carry the user's
// credentials: one local HTTPS fake that plays an own-key host
// ("models.example.test", reached through a test resolver answer and a
// connect-to entry, so the address check and the pinning stay real) and the
// hosted model API, a credential store with a saved own key or sign-in, and
// the settings that point at it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "fake_http_server.h"
#include "zarp/agent/byok/config.h"
#include "zarp/agent/chatgpt/login.h"
#include "zarp/agent/chatgpt/settings.h"
#include "zarp/agent/model_requests/engine.h"
#include "zarp/net/net_settings.h"

namespace zarp::agent::models::testing {

namespace fs = std::filesystem;
using net::testing::FakeHandler;
using net::testing::FakeRequest;
using net::testing::FakeResponse;

inline constexpr const char* kHost = "models.example.test";
inline constexpr const char* kKey = "sk-test-SECRET-4711";
inline constexpr const char* kPublicAnswer = "203.0.113.7";

class ModelFakes {
 public:
  explicit ModelFakes(FakeHandler handler) {
    std::string pattern = (fs::temp_directory_path() / "zarp-models-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    root = pattern;
    certs = net::testing::make_test_certificates(root / "tls", {kHost});
    store.emplace(root / "credentials");
    server.emplace(std::move(handler), &certs);
    resolve_to({kPublicAnswer});
    hosted_scope.emplace(chatgpt::ChatgptSettings{"client-1", server->url(""), server->url("/v1"), "Zarp Calendar"});
  }
  ~ModelFakes() {
    net_scope.reset();
    server.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // What the test resolver answers for the own-key host.
  void resolve_to(const std::vector<std::string>& answers) {
    net::NetSettings n = net::build_net_settings();
    n.transport.ca_file = certs.ca_file.string();
    n.transport.proxy = "";
    std::string entry = std::string(kHost) + "=";
    for (size_t i = 0; i < answers.size(); ++i) entry += (i ? "," : "") + answers[i];
    n.transport.test_resolve = {entry};
    n.transport.connect_to = {server->connect_to(kHost, 443)};
    net_scope.reset();
    net_scope.emplace(n);
  }

  // Saves an own key for "https://models.example.test<path>".
  void save_key(const std::string& provider, const std::string& path = "/v1") {
    byok::ByokSaveRequest request{provider, std::string("https://") + kHost + path, "test-model", kKey, std::nullopt};
    auto saved = byok::byok_config_save(places().byok, request);
    if (!saved) throw std::runtime_error(saved.error());
  }

  // Stores a hosted sign-in valid for ten minutes.
  void sign_in(bool direct = true) {
    chatgpt::ChatgptLogin login{"hosted-token-SECRET", "refresh", chatgpt::chatgpt_now_ms() + 600'000, "client-1",
                                std::nullopt,          direct};
    auto written = credentials::credential_write(*store, "zarp.test.app", chatgpt::kCredentialAccount,
                                                 chatgpt::chatgpt_login_to_json(login));
    if (!written) throw std::runtime_error(written.error());
  }

  ModelPlaces places() {
    return ModelPlaces{chatgpt::ChatgptPlaces{*store, "zarp.test.app", root / "data"},
                       byok::ByokPlaces{*store, "zarp.test.app", root / "data"}};
  }
  std::string own_key_url(const std::string& path) const { return std::string("https://") + kHost + path; }

  fs::path root;
  net::testing::TestCertificates certs;
  std::optional<credentials::CredentialStore> store;
  std::optional<net::testing::FakeHttpServer> server;
  std::optional<net::ScopedNetSettings> net_scope;
  std::optional<chatgpt::ScopedChatgptSettings> hosted_scope;
};

inline std::string chat_reply(const std::string& text) {
  return R"({"choices":[{"finish_reason":"stop","message":{"role":"assistant","content":")" + text + R"("}}]})";
}

inline std::string responses_stream(const std::string& text) {
  return "data: {\"type\":\"response.output_text.delta\",\"delta\":\"x\"}\n\n"
         "data: {\"type\":\"response.completed\",\"response\":{\"status\":\"completed\",\"output\":[{\"type\":"
         "\"message\",\"role\":\"assistant\",\"status\":\"completed\",\"content\":[{\"type\":\"output_text\","
         "\"text\":\"" +
         text + "\"}]}]}}\n\ndata: [DONE]\n\n";
}

}  // namespace zarp::agent::models::testing
