// Bytes that hold a key or a plaintext: wiped before the memory is released.
#pragma once

#include <string>
#include <string_view>

#include <openssl/crypto.h>

namespace zarp::credentials {

// Copying is deleted, so a secret changes hands by a move, which wipes the place it came from.
class SecretBuffer {
 public:
  SecretBuffer() = default;
  explicit SecretBuffer(size_t size) : bytes_(size, '\0') {}
  explicit SecretBuffer(std::string_view bytes) : bytes_(bytes) {}
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;
  ~SecretBuffer() { wipe(bytes_); }

  // Moves `bytes` in and wipes the source.
  static SecretBuffer take(std::string& bytes) {
    SecretBuffer b(bytes);
    wipe(bytes);
    return b;
  }
  // Copies and then wipes, because moving a short std::string can leave its characters behind in
  // the source. The source keeps its length, filled with zeros.
  SecretBuffer(SecretBuffer&& other) noexcept : bytes_(other.bytes_) { wipe(other.bytes_); }

  std::string& bytes() { return bytes_; }
  const std::string& bytes() const { return bytes_; }
  std::string_view view() const { return bytes_; }
  unsigned char* data() { return reinterpret_cast<unsigned char*>(bytes_.data()); }
  const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(bytes_.data()); }
  size_t size() const { return bytes_.size(); }

  static void wipe(std::string& s) {
    // OPENSSL_cleanse is not optimised away as a plain memset before release could be. The string
    // is not shortened.
    if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
  }

 private:
  std::string bytes_;
};

}  // namespace zarp::credentials
