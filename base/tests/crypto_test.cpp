/*
 * Checks SHA-256 against fixed digests and the random helpers for length, alphabet and distinct
 * results. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <set>

#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"

namespace zarp {
namespace {

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  auto raw = sha256("abc");
  EXPECT_EQ(raw[0], 0xba);
  EXPECT_EQ(raw[31], 0xad);
}

TEST(Random, LengthsAcrossTheRequestLimit) {
  // The empty request, then sizes just below, at and above 256, then one that spans several blocks
  // of 256.
  for (size_t n : {0u, 1u, 255u, 256u, 257u, 1000u}) {
    Result<std::string> bytes = random_bytes(n);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(bytes->size(), n);
  }
  // 1000 bytes that are all zero would mean the buffer was never filled
  // past the first request.
  std::string big = *random_bytes(1000);
  EXPECT_NE(big.substr(256), std::string(744, '\0'));
}

TEST(Random, UrlTokensAreUnpaddedBase64UrlOf32Bytes) {
  std::set<std::string> seen;
  for (int i = 0; i < 16; ++i) {
    std::string token = *random_url_token();
    // 32 bytes are 256 bits; at 6 bits a character that takes 43 characters, and the '=' that
    // would fill up 44 is left out.
    EXPECT_EQ(token.size(), 43u);
    EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_EQ(base64url_decode(token)->size(), 32u);
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 16u);
}

}  // namespace
}  // namespace zarp
