/*
 * Holds the process-wide account settings behind a mutex and derives the endpoint addresses from
 * them. Readers get a copy, so a later replacement does not change a sign-in or request already
 * under way.
 */
#include "zarp/agent/chatgpt/settings.h"

#include <mutex>

#include "chatgpt_build_settings.h"
#include "zarp/base/utf8.h"

namespace zarp::agent::chatgpt {
namespace {

std::mutex& settings_mutex() {
  static std::mutex m;
  return m;
}

// Built from the build constants on first use. It returns a reference to the shared value, so the
// caller must hold settings_mutex().
ChatgptSettings& current() {
  static ChatgptSettings value = build_chatgpt_settings();
  return value;
}

std::string without_trailing_slashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

ChatgptSettings build_chatgpt_settings() {
  return ChatgptSettings{build::kClientId, build::kAccountOrigin, build::kApiBase, build::kProductName};
}

ChatgptSettings chatgpt_settings() {
  std::lock_guard lock(settings_mutex());
  return current();
}

void set_chatgpt_settings(ChatgptSettings settings) {
  std::lock_guard lock(settings_mutex());
  current() = std::move(settings);
}

// Blank values count as unset; the product name is not required.
bool chatgpt_available(const ChatgptSettings& settings) {
  return !trim_unicode_space(settings.client_id).empty() && !trim_unicode_space(settings.account_origin).empty() &&
         !trim_unicode_space(settings.api_base).empty();
}

std::string chatgpt_authorize_url(const ChatgptSettings& s) {
  return without_trailing_slashes(s.account_origin) + "/api/accounts/authorize";
}
std::string chatgpt_token_url(const ChatgptSettings& s) {
  return without_trailing_slashes(s.account_origin) + "/api/accounts/oauth/token";
}
std::string chatgpt_revoke_url(const ChatgptSettings& s) {
  return without_trailing_slashes(s.account_origin) + "/api/accounts/oauth/revoke";
}
std::string chatgpt_models_url(const ChatgptSettings& s) { return without_trailing_slashes(s.api_base) + "/models"; }
std::string chatgpt_responses_url(const ChatgptSettings& s) {
  return without_trailing_slashes(s.api_base) + "/responses";
}

// The old value is saved before the body replaces it. Overlapping scopes must end in reverse
// order, or an outdated value is restored.
ScopedChatgptSettings::ScopedChatgptSettings(ChatgptSettings settings) : previous_(chatgpt_settings()) {
  set_chatgpt_settings(std::move(settings));
}
ScopedChatgptSettings::~ScopedChatgptSettings() { set_chatgpt_settings(std::move(previous_)); }

}  // namespace zarp::agent::chatgpt
