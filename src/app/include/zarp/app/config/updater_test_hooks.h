// Test builds only (CMake option ZARP_UPDATER_TEST_HOOKS, on in the `ci`
// preset): lets the end-to-end test point the real program's updater at a
// local HTTPS fake. Release builds neither compile nor call this.
#pragma once

#include "zarp/app/config/app_config.h"

namespace zarp::config {

// Each variable that is set and not empty replaces its build setting:
//   ZARP_TEST_ONLY_UPDATE_ENDPOINTS  endpoint addresses, separated by spaces
//   ZARP_TEST_ONLY_UPDATE_PUBKEY     the minisign public-key file, base64
//   ZARP_TEST_ONLY_UPDATE_CA_FILE    a PEM file of trust anchors for the endpoint
// The updater's own checks (https only, signature always verified) still apply.
void apply_updater_test_hooks(UpdaterSettings& settings);

}  // namespace zarp::config
