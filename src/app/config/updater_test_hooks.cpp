/*
 * Overrides the updater's endpoints, public key and CA file in place from environment variables;
 * unset or empty ones change nothing.
 */
#include "zarp/app/config/updater_test_hooks.h"

#include <cstdlib>
#include <sstream>

namespace zarp::config {

namespace {

const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

void apply_updater_test_hooks(UpdaterSettings& settings) {
  if (const char* endpoints = variable("ZARP_TEST_ONLY_UPDATE_ENDPOINTS")) {
    // Cleared first, so the whitespace-separated endpoints replace the configured ones and none of
    // those remain.
    settings.endpoints.clear();
    std::istringstream words(endpoints);
    for (std::string endpoint; words >> endpoint;) settings.endpoints.push_back(endpoint);
  }
  if (const char* pubkey = variable("ZARP_TEST_ONLY_UPDATE_PUBKEY")) settings.pubkey = pubkey;
  if (const char* ca_file = variable("ZARP_TEST_ONLY_UPDATE_CA_FILE")) settings.ca_file = ca_file;
}

}  // namespace zarp::config
