#include "agents/services/claude_usage_fetch.h"

#include <QProcessEnvironment>

#include "agents/usage/claude_api_key.h"
#include "agents/usage/claude_signin.h"
#include "zarp/keychain/secret_service.h"
#include "zarp/net/http.h"

#ifdef ZARP_SERVICE_TEST_HOOKS
#include <mutex>

#include "zarp/app/config/service_test_hooks.h"
#include "zarp/net/net_settings.h"
#endif

namespace zarp::native_island {

ClaudeUsageSource defaultClaudeUsageSource() {
  ClaudeUsageSource source;
  source.origin = QString::fromUtf8(ZARP_ISLAND_CLAUDE_USAGE_ORIGIN);
#ifdef ZARP_SERVICE_TEST_HOOKS
  // Test builds only: the end-to-end suite's local fake of the service, its
  // certificate trusted and its address reached through the program's
  // service test hooks, applied once to this module's own net settings.
  static std::once_flag hooked;
  std::call_once(hooked, [] {
    net::NetSettings settings = net::net_settings();
    config::apply_service_test_hooks(settings);
    net::set_net_settings(std::move(settings));
  });
  if (const QString origin = qEnvironmentVariable("ZARP_TEST_ONLY_CLAUDE_USAGE_ORIGIN"); !origin.isEmpty())
    source.origin = origin;
#endif
  source.keychain = keychain::secret_service_keychain();
  source.configDirectory = claudeConfigDirectory();
  source.environment = QProcessEnvironment::systemEnvironment().toStringList();
  source.findClaude = [](const QString& home) { return findClaudeExecutable(home, qEnvironmentVariable("PATH")); };
  return source;
}

AgentClaudeUsageResult fetchClaudeUsage(const QString& home, bool renewAllowed, const ClaudeUsageSource& source,
                                        const std::function<void()>& renewing) {
  auto record = readClaudeCredentials(home, source.configDirectory, source.keychain);
  // Whether or not this build names a usage service: an API key has no limits.
  if (auto key = claudeApiKeySource(home, source.configDirectory, source.environment,
                                    record && isClaudeSubscriptionRecord(*record)))
    return AgentUsageOnApiKey{*key};
  if (source.origin.isEmpty()) return AgentUsageFailed{};
  if (!record) return AgentUsageFailed{};
  if (renewAllowed && claudeCredentialsExpired(*record, source.now())) {
    if (renewing) renewing();
    const auto program = source.findClaude ? source.findClaude(home) : std::nullopt;
    if (program && renewClaudeSignIn(*program, source.environment)) {
      record = readClaudeCredentials(home, source.configDirectory, source.keychain);
      if (!record) return AgentUsageFailed{};
    }
  }
  const auto token = claudeAccessToken(*record, source.now());
  if (!token) return AgentUsageFailed{};
  net::Request request;
  request.url = source.origin.toStdString() + kClaudeUsagePath;
  request.headers = {
      {"Authorization", "Bearer " + *token}, {"anthropic-beta", "oauth-2025-04-20"}, {"Accept", "application/json"}};
  request.total_timeout = std::chrono::seconds(15);
  request.connect_timeout = std::chrono::seconds(15);
  request.max_redirects = 0;  // a redirect is the final answer: the token goes nowhere else
  request.body_limit = 1 << 20;
  const net::Outcome outcome = net::send(request);
  if (const auto* reply = std::get_if<net::Reply>(&outcome)) {
    std::optional<std::string> retryAfter;
    if (auto header = reply->header("Retry-After")) retryAfter = std::string(*header);
    return claudeUsageResult(reply->status, reply->body, retryAfter, source.now());
  }
  return claudeUsageResult(0, std::nullopt, std::nullopt, source.now());
}

}  // namespace zarp::native_island
