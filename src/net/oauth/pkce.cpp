#include "zarp/oauth/pkce.h"

#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"

namespace zarp::oauth {

std::string pkce_s256_challenge(std::string_view verifier) {
  auto digest = sha256(verifier);
  return base64url_encode_nopad(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

}  // namespace zarp::oauth
