// The official source and the development features as this build names
// them. The settings are fixed at
// build time; only builds made for tests (ZARP_SERVICE_TEST_HOOKS) let the
// ZARP_TEST_ONLY_PLUGIN_OFFICIAL_* variables point the program at a local
// fake and its throwaway key, and ZARP_TEST_ONLY_PLUGIN_DEV_FEATURES=1 (or 0)
// turn the development features on (or off).
#include <cstdlib>
#include <string_view>

#include "zarp/plugin_webview/official.h"

namespace zarp::plugin_webview {

OfficialSettings official_settings() {
  OfficialSettings settings{ZARP_PLUGIN_OFFICIAL_ORIGIN, ZARP_PLUGIN_OFFICIAL_KEY};
#ifdef ZARP_SERVICE_TEST_HOOKS
  if (const char* origin = std::getenv("ZARP_TEST_ONLY_PLUGIN_OFFICIAL_ORIGIN")) settings.origin = origin;
  if (const char* key = std::getenv("ZARP_TEST_ONLY_PLUGIN_OFFICIAL_KEY")) settings.key = key;
#endif
  return settings;
}

bool plugin_development_features() {
#ifdef ZARP_SERVICE_TEST_HOOKS
  if (const char* on = std::getenv("ZARP_TEST_ONLY_PLUGIN_DEV_FEATURES")) return std::string_view(on) == "1";
#endif
  return ZARP_PLUGIN_DEV_FEATURES_ON;
}

}  // namespace zarp::plugin_webview
