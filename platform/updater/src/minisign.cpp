/*
 * Turns minisign public keys and signature files into fixed-size fields and checks downloaded
 * bytes against them. Both parsers split the text into lines, decode the base64 ones and compare
 * the decoded length before slicing, so verification works on fields whose sizes are already
 * settled. verify_signature then goes from the key id to the file signature to the global
 * signature, and the first mismatch decides which error the caller sees.
 */
#include "zarp/updater/minisign.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"
#include "zarp/base/errors.h"
#include "zarp/updater/errors.h"

namespace zarp::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// The views point into `text`, so that buffer has to outlive the result. A final newline adds no
// empty line ("a\nb\n" gives two lines), but empty lines in between are kept and count towards
// line positions.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

Failure bad_key(std::string_view why) { return fail(format_text(errors::kBadPublicKey, {why})); }
Failure bad_sig(std::string_view why) { return fail(format_text(errors::kBadSignatureFile, {why})); }

// Reads exactly N bytes without looking at the length of `from`; callers compare the decoded size
// first.
template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& out, std::string_view from) {
  std::copy_n(reinterpret_cast<const std::uint8_t*>(from.data()), N, out.begin());
}

template <std::size_t N>
std::string_view as_bytes(const std::array<std::uint8_t, N>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), N};
}

// Returns an empty string when OpenSSL fails. A real digest has 64 bytes, so verify_signature can
// take empty as failure.
std::string blake2b512(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_blake2b512(), nullptr) != 1) return {};
  return std::string(reinterpret_cast<const char*>(digest), size);
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view file_text) {
  auto lines = split_lines(file_text);
  // The key is the first line that is not the comment; minisign's "-P" form
  // (the key line alone) is accepted as well.
  auto it = std::find_if(lines.begin(), lines.end(),
                         [](std::string_view l) { return !l.empty() && !l.starts_with(kUntrusted); });
  if (it == lines.end()) return bad_key("no key line");
  auto raw = base64_decode(*it);
  if (!raw) return bad_key(raw.error());
  // 2 bytes of algorithm, 8 of key id and 32 of Ed25519 key make 42.
  if (raw->size() != 42) return bad_key("the key line does not hold 42 bytes");
  if (raw->substr(0, 2) != "Ed") return bad_key("not an Ed25519 key");
  PublicKey key;
  copy_bytes(key.key_id, std::string_view(*raw).substr(2, 8));
  copy_bytes(key.key, std::string_view(*raw).substr(10, 32));
  return key;
}

Result<PublicKey> decode_public_key_setting(std::string_view base64_text) {
  auto text = base64_decode(base64_text);
  if (!text) return bad_key(text.error());
  return parse_public_key(*text);
}

Result<Signature> parse_signature(std::string_view file_text) {
  auto lines = split_lines(file_text);
  if (lines.size() < 4) return bad_sig("expected four lines");
  if (!lines[0].starts_with(kUntrusted)) return bad_sig("the first line is not an untrusted comment");
  if (!lines[2].starts_with(kTrusted)) return bad_sig("the third line is not a trusted comment");
  auto sig = base64_decode(lines[1]);
  if (!sig) return bad_sig(sig.error());
  // 2 bytes of algorithm, 8 of key id and 64 of signature make 74.
  if (sig->size() != 74) return bad_sig("the signature line does not hold 74 bytes");
  Signature s;
  auto alg = sig->substr(0, 2);
  // "ED" means the signature covers the BLAKE2b-512 digest of the file, "Ed" that it covers the
  // file bytes themselves.
  if (alg == "ED") s.prehashed = true;
  else if (alg != "Ed") return bad_sig("unknown signature algorithm");
  copy_bytes(s.key_id, std::string_view(*sig).substr(2, 8));
  copy_bytes(s.signature, std::string_view(*sig).substr(10, 64));
  s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = base64_decode(lines[3]);
  if (!global) return bad_sig(global.error());
  if (global->size() != 64) return bad_sig("the global signature does not hold 64 bytes");
  copy_bytes(s.global_signature, *global);
  return s;
}

// The bytes 01 02 03 04 05 06 07 08 become "0807060504030201". Leading zeros stay, so the text has
// 16 digits.
std::string key_id_text(const std::array<std::uint8_t, 8>& key_id) {
  // minisign prints the id as a little-endian 64-bit number.
  std::string le(key_id.rbegin(), key_id.rend());
  std::string hex = to_hex(le);
  std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return std::toupper(c); });
  return hex;
}

Status verify_signature(const PublicKey& key, const Signature& signature, std::string_view data) {
  // The id is not among the signed bytes, so a match proves nothing by itself. Comparing it first
  // gives an error that names both keys instead of a bare mismatch.
  if (signature.key_id != key.key_id)
    return fail(format_text(errors::kWrongKey, {key_id_text(signature.key_id), key_id_text(key.key_id)}));
  const std::string digest = signature.prehashed ? blake2b512(data) : std::string();
  if (signature.prehashed && digest.empty()) return fail(std::string(errors::kSignatureMismatch));
  if (!ed25519_verify(as_bytes(key.key), as_bytes(signature.signature),
                      signature.prehashed ? std::string_view(digest) : data))
    return fail(std::string(errors::kSignatureMismatch));
  // The global signature covers the 64 raw signature bytes followed by the comment text without
  // its "trusted comment: " prefix. This order has to stay as it is, or valid files stop
  // verifying.
  std::string global(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  global += signature.trusted_comment;
  if (!ed25519_verify(as_bytes(key.key), as_bytes(signature.global_signature), global))
    return fail(std::string(errors::kTrustedCommentMismatch));
  return ok();
}

}  // namespace zarp::updater
