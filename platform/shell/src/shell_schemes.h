// The URI scheme handlers of the shell's web context.
#pragma once

#include <webkit2/webkit2.h>

namespace zarp::shell {

class ShellApp;

// Registers "zarp-app", "ipc" and the configured schemes, in that order.
void register_schemes(ShellApp& app);

void serve_app_asset(ShellApp& app, WebKitURISchemeRequest* request);
void handle_ipc_request(ShellApp& app, WebKitURISchemeRequest* request);

}  // namespace zarp::shell
