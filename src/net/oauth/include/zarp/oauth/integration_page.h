// The page every loopback sign-in shows in the browser after the redirect:
// one template, the configuration it embeds (provider, locale, theme, status,
// both message catalogues, the services' icons) and the theme palettes. The
// page picks its language (Chinese or English) and light or dark colours in
// the browser; nothing is loaded from outside.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/json.h"

namespace zarp::oauth {

enum class PageStatus { received, error, invalid };

// `provider_key` one of "account", "google-calendar", "google-tasks",
// "outlook", "microsoft-todo", "todoist", "chatgpt", "apple" (anything else
// shows as "account"); `locale` "zh" or "en" (else absent); `theme` a theme
// of the appearance manifest (else absent).
std::string render_integration_page(std::string_view provider_key, const std::optional<std::string>& locale,
                                    const std::optional<std::string>& theme, PageStatus status);

// The appearance manifest: `themes`, `darkThemes`, `css`.
Json load_integration_appearance();
// The theme when the manifest lists it.
std::optional<std::string> integration_theme(const std::optional<std::string>& theme);
// Only the "integration_" members of a catalogue, in ascending key order.
Json integration_messages(const Json& catalogue);

}  // namespace zarp::oauth
