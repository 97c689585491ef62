// The browser that the browser sign-ins (calendar providers, the hosted
// model account) send the user to: the desktop's own; test builds may name
// another program.
#pragma once

#include "zarp/oauth/browser.h"

namespace zarp::commands {

// Empty: the desktop's browser (xdg-open).
oauth::BrowserOpener sign_in_browser();

}  // namespace zarp::commands
