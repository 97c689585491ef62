// Minisign signatures: Ed25519 over the file itself (legacy "Ed") or over its
// BLAKE2b-512 digest (prehashed "ED", what minisign 0.11 writes), plus the
// global signature that binds the trusted comment to the file signature.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp::updater {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED"
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The text of a public-key file: a comment line and the key line.
Result<PublicKey> parse_public_key(std::string_view file_text);
// The configured form: the public-key file in base64.
Result<PublicKey> decode_public_key_setting(std::string_view base64_text);

// The text of a ".minisig" file.
Result<Signature> parse_signature(std::string_view file_text);

// The key id as minisign prints it: 16 upper-case hex digits.
std::string key_id_text(const std::array<std::uint8_t, 8>& key_id);

// Checks the key id, the file signature and the trusted comment's signature.
Status verify_signature(const PublicKey& key, const Signature& signature, std::string_view data);

}  // namespace zarp::updater
