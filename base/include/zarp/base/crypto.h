// Hashing and randomness (OpenSSL 3 for digests, the kernel for random bytes).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp {

namespace crypto_errors {
// Followed by os_error_text(errno).
inline constexpr std::string_view kRandomFailed = "failed to read random bytes: {}";
}  // namespace crypto_errors

std::array<uint8_t, 32> sha256(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);  // 64 lower-case hex digits
// One SHA-256 over the parts in order, as if they were one text, without
// joining them; 64 lower-case hex digits.
std::string sha256_hex_of_parts(std::initializer_list<std::string_view> parts);

// Ed25519 (RFC 8032) verification of `signature` over `message` with a raw
// 32-byte public key; false for a key or signature of another length, a
// signature whose S is not below the group order, or any mismatch.
bool ed25519_verify(std::string_view public_key, std::string_view signature, std::string_view message);

// The SHA-256 of a file's content in 64 lower-case hex digits, read in 64 KiB
// blocks so that no file is held in memory; the system's error text when the
// file cannot be opened or read.
Result<std::string> sha256_file_hex(const std::filesystem::path& path);

// n bytes from getrandom(2).
Result<std::string> random_bytes(size_t n);

// 32 random bytes as unpadded base64url (43 characters).
Result<std::string> random_url_token();

// A random version-4 UUID: 32 lower-case hex digits grouped 8-4-4-4-12.
Result<std::string> random_uuid_v4();

}  // namespace zarp
