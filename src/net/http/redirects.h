// The client's own redirect rules: which replies are redirects, where they
// lead, and what of the request goes along.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zarp/net/http.h"

namespace zarp::net::detail {

// `location` resolved against `base`; nothing when it is not an http or
// https address.
std::optional<std::string> resolve_location(std::string_view base, std::string_view location);

// Scheme, host and port (default ports filled in) are all equal.
bool same_origin(std::string_view a, std::string_view b);

// Whether a redirect to `target` may carry the credentials of a chain that
// began at `first_url`, under `policy` (see RedirectPolicy).
bool credentials_may_follow(const RedirectPolicy& policy, std::string_view first_url, std::string_view target);

}  // namespace zarp::net::detail
