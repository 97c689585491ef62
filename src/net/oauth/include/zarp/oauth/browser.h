// Opening a sign-in page in the user's browser: the application shell's link
// opener first, xdg-open when that fails. Flows take the opener as a value,
// so tests replace it with one that plays the browser.
#pragma once

#include <functional>
#include <string>

#include "zarp/base/result.h"

namespace zarp::oauth {

namespace errors {
// Followed by the reason.
inline constexpr const char* kBrowserUnavailable = "无法打开浏览器：";
}  // namespace errors

using BrowserOpener = std::function<Status(const std::string& address)>;

// Runs xdg-open with the address (started, not waited for).
Status open_browser_fallback(const std::string& address);
// Runs `program` (found on PATH) with the address, as the fallback runs xdg-open.
Status open_browser_with(std::string program, const std::string& address);

// `shell_opener` (may be empty) first; on its failure the fallback, whose
// failure is the result.
Status open_in_browser(const BrowserOpener& shell_opener, const std::string& address);

}  // namespace zarp::oauth
