// Where the hosted-model account lives: the OAuth client of this build, the
// account service and the model API. One process-wide value, filled from the
// build settings and replaced by tests (their fakes stand at these addresses).
#pragma once

#include <string>

namespace zarp::agent::chatgpt {

inline constexpr const char* kDynamicClient = "dynamic";
// The client identifier sent to the authorize page in dynamic client mode.
inline constexpr const char* kDynamicClientPlaceholder = "dynamic_agent_client";

struct ChatgptSettings {
  std::string client_id;       // trimmed before use; "dynamic" selects registration at sign-in
  std::string account_origin;  // scheme and host; also the only accepted token issuer
  std::string api_base;        // the model API, path "/v1"
  std::string product_name;    // the agent name hint of dynamic client mode
};

ChatgptSettings build_chatgpt_settings();
ChatgptSettings chatgpt_settings();  // a copy of the current value; any thread
void set_chatgpt_settings(ChatgptSettings settings);

// The sign-in can run: client identifier, origin and API base all set.
bool chatgpt_available(const ChatgptSettings& settings);

std::string chatgpt_authorize_url(const ChatgptSettings& settings);  // origin + "/api/accounts/authorize"
std::string chatgpt_token_url(const ChatgptSettings& settings);      // origin + "/api/accounts/oauth/token"
std::string chatgpt_revoke_url(const ChatgptSettings& settings);     // origin + "/api/accounts/oauth/revoke"
std::string chatgpt_models_url(const ChatgptSettings& settings);     // API base + "/models"
std::string chatgpt_responses_url(const ChatgptSettings& settings);  // API base + "/responses"

// Replaces the settings for its lifetime (tests).
class ScopedChatgptSettings {
 public:
  explicit ScopedChatgptSettings(ChatgptSettings settings);
  ~ScopedChatgptSettings();
  ScopedChatgptSettings(const ScopedChatgptSettings&) = delete;
  ScopedChatgptSettings& operator=(const ScopedChatgptSettings&) = delete;

 private:
  ChatgptSettings previous_;
};

}  // namespace zarp::agent::chatgpt
