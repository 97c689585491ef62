/*
 * Turns bytes into hex, base64, Z85 and percent-encoded text and back. Both base64 forms share one
 * encoder and one symbol decoder and differ in alphabet and padding; the tables for decoding are
 * built at compile time from the same alphabets that encoding uses. The hex, base64 and Z85
 * decoders refuse malformed text with an error, while percent_decode copies what it cannot decode.
 */
#include "zarp/base/encoding.h"

#include <array>
#include <cstdint>

namespace zarp {
namespace {

namespace ee = encoding_errors;

constexpr std::string_view kBase64Standard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kBase64Url = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::string_view kZ85 =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

// Reverse lookup: byte -> index in the alphabet, or -1.
using DecodeTable = std::array<int8_t, 256>;
// The largest index is 84, so int8_t has room for each index and for -1. The cast to unsigned char
// keeps a negative char from indexing before the table.
constexpr DecodeTable make_table(std::string_view alphabet) {
  DecodeTable t{};
  for (auto& v : t) v = -1;
  for (size_t i = 0; i < alphabet.size(); ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr DecodeTable kStandardTable = make_table(kBase64Standard);
constexpr DecodeTable kUrlTable = make_table(kBase64Url);
constexpr DecodeTable kZ85Table = make_table(kZ85);

// char may be signed; widened directly, a byte of 0x80 or more would set all the higher bits of
// the word it is combined into.
uint8_t u8(char c) { return static_cast<uint8_t>(c); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string base64_encode_with(std::string_view bytes, std::string_view alphabet, bool pad) {
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form 24 bits, read out as four indices of 6 bits from the top: "Man" becomes
    // "TWFu".
    uint32_t n = (u8(bytes[i]) << 16) | (u8(bytes[i + 1]) << 8) | u8(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(alphabet[(n >> shift) & 63]);
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The missing bytes count as zero bits. One byte gives two symbols and two bytes give three,
    // so "M" becomes "TQ", or "TQ==" with padding.
    uint32_t n = u8(bytes[i]) << 16;
    if (rest == 2) n |= u8(bytes[i + 1]) << 8;
    out.push_back(alphabet[(n >> 18) & 63]);
    out.push_back(alphabet[(n >> 12) & 63]);
    if (rest == 2) out.push_back(alphabet[(n >> 6) & 63]);
    if (pad) out.append(rest == 1 ? "==" : "=");
  }
  return out;
}

// Decodes unpadded symbols; a final group of 2 or 3 symbols must have zero
// leftover bits, a final group of 1 symbol is never valid.
Result<std::string> base64_decode_symbols(std::string_view text, const DecodeTable& table) {
  if (text.size() % 4 == 1) return fail(std::string(ee::kInvalidBase64));
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = table[u8(c)];
    if (v < 0) return fail(std::string(ee::kInvalidBase64));
    // Old bits fall off the top of acc harmlessly: at most 6 bits are still waiting after each
    // symbol, and the rest have already been written out.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  // Keeps one spelling for each byte string: "TQ" decodes to "M", while "TR" leaves the four bits
  // 0001 over and is refused.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return fail(std::string(ee::kInvalidBase64));
  return out;
}

// Splits off "=" or "==" padding; fails unless it brings the text to a
// multiple of 4.
Result<std::string_view> strip_padding(std::string_view text, bool required) {
  // At most two signs are taken off; a third stays in the body, where the symbol table refuses it.
  size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  std::string_view body = text.substr(0, text.size() - pad);
  if (pad > 0 || required) {
    if (text.size() % 4 != 0) return fail(std::string(ee::kInvalidBase64));
    if (pad > 0 && body.size() % 4 == 0) return fail(std::string(ee::kInvalidBase64));
  }
  return body;
}

}  // namespace

std::string to_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    out.push_back(kDigits[u8(c) >> 4]);
    out.push_back(kDigits[u8(c) & 0xF]);
  }
  return out;
}

// Takes digits of either case, though to_hex writes lower case. An odd length is refused and empty
// text gives empty bytes.
Result<std::string> from_hex(std::string_view text) {
  if (text.size() % 2 != 0) return fail(std::string(ee::kInvalidHex));
  std::string out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = hex_value(text[i]), lo = hex_value(text[i + 1]);
    if (hi < 0 || lo < 0) return fail(std::string(ee::kInvalidHex));
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

std::string base64_encode(std::string_view bytes) { return base64_encode_with(bytes, kBase64Standard, true); }

// Padding is required here: "TQ==" is accepted and "TQ" is not.
Result<std::string> base64_decode(std::string_view text) {
  std::string_view body = ZARP_TRY(strip_padding(text, true));
  return base64_decode_symbols(body, kStandardTable);
}

std::string base64url_encode_nopad(std::string_view bytes) { return base64_encode_with(bytes, kBase64Url, false); }

// Padding is optional: "TQ" and "TQ==" both decode, but "TQ=" fails because its length is not a
// multiple of 4.
Result<std::string> base64url_decode(std::string_view text) {
  std::string_view body = ZARP_TRY(strip_padding(text, false));
  return base64_decode_symbols(body, kUrlTable);
}

// Each 4 bytes are read as one big-endian number and written as 5 digits in base 85. There is no
// padding, so other lengths are refused.
Result<std::string> z85_encode(std::string_view bytes) {
  if (bytes.size() % 4 != 0) return fail(std::string(ee::kZ85Length));
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (size_t i = 0; i < bytes.size(); i += 4) {
    uint32_t n = (uint32_t{u8(bytes[i])} << 24) | (u8(bytes[i + 1]) << 16) | (u8(bytes[i + 2]) << 8) | u8(bytes[i + 3]);
    char group[5];
    // Division yields the last digit first, so the group is filled from its end: the number 85
    // becomes "00010".
    for (int k = 4; k >= 0; --k) {
      group[k] = kZ85[n % 85];
      n /= 85;
    }
    out.append(group, 5);
  }
  return out;
}

Result<std::string> z85_decode(std::string_view text) {
  if (text.size() % 5 != 0) return fail(std::string(ee::kInvalidZ85));
  std::string out;
  out.reserve(text.size() / 5 * 4);
  for (size_t i = 0; i < text.size(); i += 5) {
    uint64_t n = 0;
    for (size_t k = 0; k < 5; ++k) {
      int v = kZ85Table[u8(text[i + k])];
      if (v < 0) return fail(std::string(ee::kInvalidZ85));
      n = n * 85 + static_cast<uint64_t>(v);
    }
    // Five digits can reach 85^5 - 1 = 4437053124, more than 32 bits hold. The sum is therefore
    // kept in 64 bits, and a group too large for 4 bytes is refused.
    if (n > 0xFFFFFFFFu) return fail(std::string(ee::kInvalidZ85));
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((n >> shift) & 0xFF));
  }
  return out;
}

std::string percent_encode_unreserved(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  // The loop variable is unsigned so that c >> 4 stays within 0 to 15. A space becomes "%20" and a
  // slash "%2F".
  for (unsigned char c : bytes) {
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

std::string percent_decode(std::string_view text) {
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must be there and valid; otherwise the percent sign is copied as it is, as in
    // "%4" or "%zz". Decoding happens in one pass, so "%2541" gives "%41", and a plus sign stays a
    // plus sign.
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace zarp
