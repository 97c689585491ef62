// The cloud account's commands: cloud_request, cloud_logout, cloud_sign_in
// and cloud_accounts run their blocking bodies (src/cloud/auth) while they
// hold the cloud account lock, waiting for it without a thread;
// cloud_sign_in_google waits for the browser first, holding only the web
// sign-in permit, and takes the lock for the token exchange.
// credential_import_legacy moves what earlier versions left in the system
// keychain (service secrets and the cloud sessions) into the credential store.
#pragma once

#include <optional>

#include "zarp/commands/dispatch/command.h"
#include "zarp/keychain/keychain.h"
#include "zarp/oauth/browser.h"

namespace zarp::commands {

struct CloudCommandOptions {
  // Opens the web sign-in's login page; empty: the desktop's browser.
  oauth::BrowserOpener browser;
  // Where the legacy import looks; empty: the system keychain.
  std::optional<keychain::Keychain> legacy_keychain;
};

void register_cloud_commands(dispatch::CommandRegistry& registry, CloudCommandOptions options = {});

}  // namespace zarp::commands
