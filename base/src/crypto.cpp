/*
 * Computes SHA-256 digests and checks Ed25519 signatures through OpenSSL's EVP interface, and
 * draws random bytes from the kernel for tokens and UUIDs. Digest texts are lower-case hex.
 * Several parts or a file's blocks are fed in turn to one context, and both random text makers
 * build on random_bytes and pass its failure on.
 */
#include "zarp/base/crypto.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <memory>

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

// Gives the digest of the parts joined without separators: "ab", "c" and "a", "bc" give the same
// result. A caller for whom the boundaries matter must put them into the parts.
std::string sha256_hex_of_parts(std::initializer_list<std::string_view> parts) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  for (std::string_view part : parts) EVP_DigestUpdate(ctx.get(), part.data(), part.size());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &length);
  return to_hex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

bool ed25519_verify(std::string_view public_key, std::string_view signature, std::string_view message) {
  // A raw Ed25519 key has 32 bytes and a signature 64. A wrong size, an unusable key and a failed
  // check all give false, so the caller cannot tell them apart.
  if (public_key.size() != 32 || signature.size() != 64) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(public_key.data()),
                                  public_key.size()),
      EVP_PKEY_free);
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // No digest is named because Ed25519 does its own hashing; the message must then be given whole,
  // in one call.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

// Reads in blocks, so memory use does not grow with the file. An empty file gives the digest of
// empty input.
Result<std::string> sha256_file_hex(const std::filesystem::path& path) {
  constexpr size_t kBlock = 65536;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  std::string block(kBlock, '\0');
  while (true) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may overwrite errno.
      const int error = errno;
      ::close(fd);
      return fail(os_error_text(error));
    }
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), block.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &length);
  return to_hex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

Result<std::string> random_bytes(size_t n) {
  // Requests of at most 256 bytes are never cut short once the pool is
  // initialised, but a signal can still interrupt the wait for it.
  constexpr size_t kMaxRequest = 256;
  std::string out(n, '\0');
  size_t filled = 0;
  // For 600 bytes the requests are 256, 256 and 88; for 0 there is none and the result is empty.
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
  // 32 bytes become 43 characters without padding.
  std::string bytes = ZARP_TRY(random_bytes(32));
  return base64url_encode_nopad(bytes);
}

Result<std::string> random_uuid_v4() {
  std::string bytes = ZARP_TRY(random_bytes(16));
  // The upper half of the byte is replaced and the lower half stays random: 0xAB becomes 0x4B.
  bytes[6] = static_cast<char>((static_cast<unsigned char>(bytes[6]) & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<char>((static_cast<unsigned char>(bytes[8]) & 0x3F) | 0x80);  // RFC 4122 variant
  const std::string hex = to_hex(bytes);
  // The 32 digits are split 8-4-4-4-12, which makes 36 characters with the hyphens.
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

}  // namespace zarp
