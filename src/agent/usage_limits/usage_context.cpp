#include <chrono>
#include <cstdlib>

#include "usage_build_settings.h"
#include "zarp/agent/process/login_path.h"
#include "zarp/agent/usage/usage_limits.h"
#include "zarp/base/utf8.h"
#include "zarp/keychain/secret_service.h"

namespace zarp::agent::usage {

UsageHosts usage_hosts_from_build() {
  UsageHosts hosts{build::kClaudeUsageApi, build::kCursorUsageApi, {}};
  for (KimiPair pair : {KimiPair{build::kKimiCodingBaseUrl, build::kKimiOAuthHost},
                        KimiPair{build::kKimiCodingBaseUrl2, build::kKimiOAuthHost2}})
    if (!pair.base_url.empty()) hosts.kimi_pairs.push_back(std::move(pair));
  return hosts;
}

std::string_view program_version() { return build::kVersion; }
std::string_view application_identifier() { return build::kAppIdentifier; }

std::shared_ptr<ThrottleTable> process_throttle_table() {
  static const std::shared_ptr<ThrottleTable> table = std::make_shared<ThrottleTable>();
  return table;
}

std::int64_t unix_now_secs() {
  auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

UsageContext usage_context_from_process(limits::DataFolder data_folder) {
  UsageContext context;
  context.env = [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
  };
  context.data_folder = std::move(data_folder);
  context.keychain = keychain::secret_service_keychain();
  context.now = unix_now_secs;
  context.hosts = usage_hosts_from_build();
  context.throttle = process_throttle_table();
  context.search_path = [] { return login_shell_path(); };
  return context;
}

}  // namespace zarp::agent::usage
