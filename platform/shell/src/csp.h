// The content security policy of the application's own pages (docs/ipc.md).
#pragma once

#include <string>
#include <string_view>

namespace zarp::shell {

inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob: note-image: vault-file:; media-src 'self' note-video: vault-file: blob:; "
    "connect-src 'self' ipc: note-video: vault-file:; font-src 'self' data:; object-src 'none'; base-uri 'none'; "
    "frame-ancestors 'none'";

// The policy that also lets pages fetch from the map service's origin (its
// style, tiles, glyphs and sprites): added to connect-src and img-src. An
// empty origin leaves the policy as it is.
std::string with_map_origin(std::string_view policy, std::string_view origin);

// The policy that also lets pages fetch from a service's origin (the weather
// forecast): added to connect-src only. An empty origin changes nothing.
std::string with_connect_origin(std::string_view policy, std::string_view origin);

// The policy served: kContentSecurityPolicy with this build's map origin
// (ZARP_MAP_STYLE_URL) and weather origin (ZARP_WEATHER_URL); none by default.
std::string content_security_policy();

}  // namespace zarp::shell
