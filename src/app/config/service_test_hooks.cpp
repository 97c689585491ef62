/*
 * Lets environment variables override network settings, service addresses and the Google client
 * values that the caller has already filled in. Each override is applied in place, and a variable
 * that is unset or empty leaves its setting as it was. The two program lookups return an empty
 * string instead.
 */
#include "zarp/app/config/service_test_hooks.h"

#include <cstdlib>
#include <sstream>

namespace zarp::config {

namespace {

// Folds empty into unset, so callers need only a null check. The pointer belongs to the
// environment; callers copy the text at once.
const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

void replace(std::string& setting, const char* name) {
  if (const char* value = variable(name)) setting = value;
}

}  // namespace

void apply_service_test_hooks(net::NetSettings& settings) {
  replace(settings.transport.ca_file, "ZARP_TEST_ONLY_CA_FILE");
  if (const char* entries = variable("ZARP_TEST_ONLY_CONNECT_TO")) {
    // The given entries replace the whole list instead of adding to it. They are split at
    // whitespace, so "a b" gives two entries.
    settings.transport.connect_to.clear();
    std::istringstream words(entries);
    for (std::string entry; words >> entry;) settings.transport.connect_to.push_back(entry);
  }
  if (const char* entries = variable("ZARP_TEST_ONLY_RESOLVE")) {
    settings.transport.test_resolve.clear();
    std::istringstream words(entries);
    for (std::string entry; words >> entry;) settings.transport.test_resolve.push_back(entry);
  }
  // An empty variable counts as unset, so the word "none" is the way to ask for an empty proxy
  // setting.
  if (const char* proxy = variable("ZARP_TEST_ONLY_PROXY"))
    settings.transport.proxy = std::string_view(proxy) == "none" ? std::string() : std::string(proxy);
  replace(settings.services.google_oauth_authorize, "ZARP_TEST_ONLY_GOOGLE_OAUTH_AUTHORIZE_URL");
  replace(settings.services.google_oauth_token, "ZARP_TEST_ONLY_GOOGLE_OAUTH_TOKEN_URL");
  replace(settings.services.microsoft_oauth_authorize, "ZARP_TEST_ONLY_MICROSOFT_OAUTH_AUTHORIZE_URL");
  replace(settings.services.microsoft_oauth_token, "ZARP_TEST_ONLY_MICROSOFT_OAUTH_TOKEN_URL");
  replace(settings.services.icloud_caldav_well_known, "ZARP_TEST_ONLY_ICLOUD_CALDAV_WELL_KNOWN");
}

void apply_google_client_test_hooks(std::string& client_id, std::string& client_secret) {
  replace(client_id, "ZARP_TEST_ONLY_GOOGLE_OAUTH_CLIENT_ID");
  replace(client_secret, "ZARP_TEST_ONLY_GOOGLE_OAUTH_CLIENT_SECRET");
}

std::string test_browser_program() {
  const char* program = variable("ZARP_TEST_ONLY_BROWSER");
  return program ? program : "";
}

std::string test_opener_program() {
  const char* program = variable("ZARP_TEST_ONLY_OPENER");
  return program ? program : "";
}

}  // namespace zarp::config
