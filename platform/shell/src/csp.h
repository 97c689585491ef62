// The content security policy of the application's own pages (docs/ipc.md).
#pragma once

#include <string_view>

namespace zarp::shell {

inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob: note-image: vault-file:; media-src 'self' note-video: blob:; "
    "connect-src 'self' ipc:; font-src 'self' data:; object-src 'none'; base-uri 'none'; "
    "frame-ancestors 'none'";

}  // namespace zarp::shell
