// The page a loopback sign-in shows in the browser after the redirect.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarp::oauth {

enum class PageStatus { received, error, invalid };

// A complete, self-contained HTML page (no scripts, no outside resources).
// `locale` "zh" or "en" (anything else counts as absent: the page shows
// both); `theme` "dark" gives the dark colours.
std::string render_integration_page(std::string_view provider_key, const std::optional<std::string>& locale,
                                    const std::optional<std::string>& theme, PageStatus status);

}  // namespace zarp::oauth
