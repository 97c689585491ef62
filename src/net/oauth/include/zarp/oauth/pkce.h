// PKCE (RFC 7636) with the S256 method.
#pragma once

#include <string>
#include <string_view>

namespace zarp::oauth {

// base64url without padding of the SHA-256 digest of the verifier (43 characters).
std::string pkce_s256_challenge(std::string_view verifier);

}  // namespace zarp::oauth
