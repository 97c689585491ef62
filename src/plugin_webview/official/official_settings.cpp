// The official source as this build names it. The settings are fixed at
// build time; only builds made for tests (ZARP_SERVICE_TEST_HOOKS) let the
// ZARP_TEST_ONLY_PLUGIN_OFFICIAL_* variables point the program at a local
// fake and its throwaway key.
#include <cstdlib>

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

}  // namespace zarp::plugin_webview
