/*
 * Holds the hex, Base64, Z85 and percent codecs to fixed vectors, to round trips over every byte
 * value and to lists of malformed input. The first three must refuse bad text, while percent
 * decoding passes it through unchanged.
 */
#include <gtest/gtest.h>

#include "zarp/base/encoding.h"

namespace zarp {
namespace {

// The counter is an int because an unsigned char would wrap before reaching 256 and the loop would
// not end.
std::string all_bytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s;
}

TEST(Hex, RoundTripAndStrictness) {
  // The explicit length is needed: the text starts with a NUL, where a plain C string would end.
  EXPECT_EQ(to_hex(std::string("\x00\x7f\xab\xff", 4)), "007fabff");
  EXPECT_EQ(*from_hex("007FabfF"), std::string("\x00\x7f\xab\xff", 4));
  EXPECT_EQ(*from_hex(to_hex(all_bytes())), all_bytes());
  for (std::string_view bad : {"0", "0g", "  ", "0x00"}) {
    EXPECT_EQ(from_hex(bad).error(), encoding_errors::kInvalidHex) << bad;
  }
}

TEST(Base64, Rfc4648Vectors) {
  struct Case {
    std::string_view raw, standard, url;
  };
  // The last row reaches the two characters in which the alphabets differ: fb ff bf splits into
  // the 6-bit values 62, 63, 62, 63.
  const Case cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg"},
      {"fooba", "Zm9vYmE=", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/", "-_-_"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base64_encode(c.raw), c.standard);
    EXPECT_EQ(*base64_decode(c.standard), c.raw);
    EXPECT_EQ(base64url_encode_nopad(c.raw), c.url);
    EXPECT_EQ(*base64url_decode(c.url), c.raw);
  }
  EXPECT_EQ(*base64_decode(base64_encode(all_bytes())), all_bytes());
  EXPECT_EQ(*base64url_decode(base64url_encode_nopad(all_bytes())), all_bytes());
  // Correct padding is accepted by the URL-safe decoder too.
  EXPECT_EQ(*base64url_decode("Zg=="), "f");
  EXPECT_EQ(*base64url_decode("Zm8="), "fo");
}

TEST(Base64, StrictDecodingRefusesMalformedText) {
  // "Zh==" and "Zm9=" have the right shape but nonzero bits left over after the last whole byte,
  // so two texts would otherwise decode to the same bytes.
  for (std::string_view bad :
       {"Zg", "Zg=", "Zg===", "Zh==", "Zm9=", "Z===", "Zm9v\n", "Zm 9v", "-_-_", "Zg==Zg==", "=Zg="}) {
    EXPECT_FALSE(base64_decode(bad).ok()) << bad;
  }
  // Padding may be absent or complete, not partial as in "Zg=". A lone last character, as in
  // "Zm9vY", holds 6 bits and cannot make a byte.
  for (std::string_view bad : {"Z", "Zh", "+/+/", "Zg=", "Zm9vY"}) {
    EXPECT_FALSE(base64url_decode(bad).ok()) << bad;
  }
}

TEST(Z85, ZeroMqVectorAndRoundTrips) {
  std::string hello("\x86\x4F\xD2\x6F\xB5\x59\xF7\x5B", 8);
  EXPECT_EQ(*z85_encode(hello), "HelloWorld");
  EXPECT_EQ(*z85_decode("HelloWorld"), hello);
  EXPECT_EQ(*z85_encode(std::string(4, '\0')), "00000");
  EXPECT_EQ(*z85_encode(std::string(4, '\xff')), "%nSc0");
  std::string bytes = all_bytes();
  EXPECT_EQ(*z85_decode(*z85_encode(bytes)), bytes);
  EXPECT_EQ(z85_encode("abc").error(), encoding_errors::kZ85Length);
  // "%nSc0" is ffffffff, so "%nSc1" is one more than four bytes can hold. The others have a wrong
  // length or characters outside the alphabet.
  for (std::string_view bad : {"HelloWorl", "Hell\"", "%nSc1", "~~~~~"}) {
    EXPECT_EQ(z85_decode(bad).error(), encoding_errors::kInvalidZ85) << bad;
  }
}

TEST(PercentEncoding, UnreservedKeptAndLenientDecoding) {
  EXPECT_EQ(percent_encode_unreserved("http://127.0.0.1:5/callback a~\xe6"),
            "http%3A%2F%2F127.0.0.1%3A5%2Fcallback%20a~%E6");
  // A '+' stays a plus sign; it is not read as a space the way form decoding does.
  EXPECT_EQ(percent_decode("4%2F0a+b%2f"), "4/0a+b/");
  EXPECT_EQ(percent_decode("%zz%4%"), "%zz%4%");
  EXPECT_EQ(percent_decode(percent_encode_unreserved("\x01 \xff/?")), "\x01 \xff/?");
}

}  // namespace
}  // namespace zarp
