#include "zarp/base/crypto.h"

#include <errno.h>
#include <sys/random.h>

#include <openssl/evp.h>

#include "zarp/base/encoding.h"
#include "zarp/base/errors.h"

namespace zarp {

std::array<uint8_t, 32> sha256(std::string_view bytes) {
  std::array<uint8_t, 32> digest{};
  unsigned int length = 0;
  // One-shot EVP digest: cannot fail for SHA-256 short of memory exhaustion.
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

std::string sha256_hex(std::string_view bytes) {
  auto digest = sha256(bytes);
  return to_hex(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

Result<std::string> random_bytes(size_t n) {
  // Requests of at most 256 bytes are never cut short once the pool is
  // initialised, but a signal can still interrupt the wait for it.
  constexpr size_t kMaxRequest = 256;
  std::string out(n, '\0');
  size_t filled = 0;
  while (filled < n) {
    size_t want = std::min(kMaxRequest, n - filled);
    ssize_t got = getrandom(out.data() + filled, want, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(format_text(crypto_errors::kRandomFailed, {os_error_text(errno)}));
    }
    filled += static_cast<size_t>(got);
  }
  return out;
}

Result<std::string> random_url_token() {
  std::string bytes = ZARP_TRY(random_bytes(32));
  return base64url_encode_nopad(bytes);
}

}  // namespace zarp
