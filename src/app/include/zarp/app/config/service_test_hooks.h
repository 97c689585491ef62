// Test builds only (CMake option ZARP_SERVICE_TEST_HOOKS, on in the `ci`
// preset): lets end-to-end tests point the real program's calendar services
// at local fakes (a CalDAV server, a Google fake). Release builds neither
// compile nor call this. docs/calendar-test-services.md shows their use.
#pragma once

#include <string>

#include "zarp/net/net_settings.h"

namespace zarp::config {

// Each variable that is set and not empty replaces its build setting:
//   ZARP_TEST_ONLY_CA_FILE                    a PEM file of extra trust anchors
//   ZARP_TEST_ONLY_CONNECT_TO                 connect-to entries "HOST:PORT:TO-HOST:TO-PORT",
//                                             separated by spaces (the request keeps its
//                                             host name and its certificate check)
//   ZARP_TEST_ONLY_RESOLVE                    "HOST=ADDRESS[,ADDRESS]" entries, separated by
//                                             spaces: the answers own-key model requests judge
//                                             in place of the system resolver's (then reaching
//                                             the fake through the connect-to entries)
//   ZARP_TEST_ONLY_PROXY                      the proxy ("none": no proxy at all)
//   ZARP_TEST_ONLY_GOOGLE_OAUTH_AUTHORIZE_URL the consent page the browser is sent to
//   ZARP_TEST_ONLY_GOOGLE_OAUTH_TOKEN_URL     the token endpoint
//   ZARP_TEST_ONLY_MICROSOFT_OAUTH_AUTHORIZE_URL, ZARP_TEST_ONLY_MICROSOFT_OAUTH_TOKEN_URL
//   ZARP_TEST_ONLY_ICLOUD_CALDAV_WELL_KNOWN   the iCloud discovery address
void apply_service_test_hooks(net::NetSettings& settings);

// ZARP_TEST_ONLY_GOOGLE_OAUTH_CLIENT_ID and ZARP_TEST_ONLY_GOOGLE_OAUTH_CLIENT_SECRET
// replace the build's Google OAuth client.
void apply_google_client_test_hooks(std::string& client_id, std::string& client_secret);

// ZARP_TEST_ONLY_BROWSER: the program the browser sign-ins run with the
// consent page's address in place of the desktop's browser; "" when unset.
std::string test_browser_program();

// ZARP_TEST_ONLY_OPENER: the program open_external hands checked links to in
// place of xdg-open; "" when unset. Kept apart from the sign-in browser, which
// follows the links it gets.
std::string test_opener_program();

}  // namespace zarp::config
