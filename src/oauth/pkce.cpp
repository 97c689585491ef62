#include "zarp/oauth/pkce.h"

#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"

namespace zarp::oauth {

std::string pkce_s256_challenge(std::string_view verifier) {
  auto digest = sha256(verifier);
  return base64url_encode_nopad(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::string encode_query_value(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace zarp::oauth
