// WebDriver automation: WebKitWebDriver starts the program with "--automation"
// and drives `main`'s web view.
#pragma once

namespace zarp::shell {

class ShellApp;

// Allows automation on the context and answers the driver's sessions with
// `main`'s web view.
void enable_automation(ShellApp& app);

}  // namespace zarp::shell
