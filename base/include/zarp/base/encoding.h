// Byte-to-text encodings. Decoders are strict: any character outside the
// alphabet, a wrong length or non-canonical padding bits fail.
#pragma once

#include <string>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp {

namespace encoding_errors {
inline constexpr std::string_view kInvalidHex = "invalid hexadecimal text";
inline constexpr std::string_view kInvalidBase64 = "invalid base64 text";
inline constexpr std::string_view kInvalidZ85 = "invalid Z85 text";
inline constexpr std::string_view kZ85Length = "Z85 input length must be a multiple of 4";
}  // namespace encoding_errors

std::string to_hex(std::string_view bytes);           // lower case
Result<std::string> from_hex(std::string_view text);  // either case, even length

// RFC 4648 standard alphabet, always padded; decoding requires the padding.
std::string base64_encode(std::string_view bytes);
Result<std::string> base64_decode(std::string_view text);

// RFC 4648 URL-safe alphabet without padding; decoding also takes correctly
// padded text.
std::string base64url_encode_nopad(std::string_view bytes);
Result<std::string> base64url_decode(std::string_view text);

// URL percent-encoding. Every byte but the RFC 3986 unreserved ones
// (A-Z a-z 0-9 - . _ ~) as "%XX" with upper-case hex digits.
std::string percent_encode_unreserved(std::string_view bytes);
// "%" and two hex digits become that byte; any other "%" stays as it is and
// "+" stays a plus (WHATWG percent-decoding). Never fails.
std::string percent_decode(std::string_view text);

// ZeroMQ Z85 (RFC 32): each 4-byte big-endian group becomes 5 characters.
Result<std::string> z85_encode(std::string_view bytes);  // length multiple of 4
Result<std::string> z85_decode(std::string_view text);   // length multiple of 5

}  // namespace zarp
