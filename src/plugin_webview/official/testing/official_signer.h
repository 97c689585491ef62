// A throwaway official source for tests: an Ed25519 key made with the
// openssl program, envelopes signed with it by that program, and the
// countdown package as the official source would publish it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zarp::plugin_webview::testing {

class OfficialSigner {
 public:
  // Makes the key in `folder`; throws when openssl fails.
  explicit OfficialSigner(const std::filesystem::path& folder);

  std::string public_key() const { return public_key_; }  // 32 raw bytes
  std::string public_key_base64() const;
  // The 64-byte signature of `message`, by `openssl pkeyutl -sign -rawin`.
  std::string sign(std::string_view message) const;
  // {"payload":..,"signature":..} with the signature over prefix + payload.
  std::string envelope(std::string_view prefix, std::string_view payload) const;

 private:
  std::filesystem::path folder_;
  std::string public_key_;
};

// The text of a countdown package that passes the official profile.
std::string countdown_package_text(std::string_view version = "1.0.0", std::string_view entry_text = "export {};");

}  // namespace zarp::plugin_webview::testing
