// Which web browser an application is, told by its X11 WM_CLASS class (the
// tracker's `bundle`); docs/usage-browsers.md lists the classes and why.
#pragma once

#include <string_view>

namespace zarp::usage {

// `safari` and `chromium` browsers can be asked for their front page (their
// query kinds are "safari" and "chromium"); `other` browsers never are.
enum class BrowserFamily { none, safari, chromium, other };

BrowserFamily browser_family(std::string_view bundle);
// "safari", "chromium", or empty for families that are never asked.
std::string_view page_query_kind(BrowserFamily family);

}  // namespace zarp::usage
