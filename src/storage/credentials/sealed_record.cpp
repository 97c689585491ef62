/*
 * Turns a secret into an encrypted file and back. write_record wraps the secret in JSON, seals it
 * under the device key with a fresh nonce and replaces the file; read_record undoes this through
 * open_sealed and parse_plaintext. Both derive the file name and the authenticated text from
 * binding_text, so a change there makes existing records unreachable. The device key lives in the
 * same folder and is made by the first write into a folder without records. No function here takes
 * the store lock.
 */
#include "sealed_record.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>

#include "secret_buffer.h"
#include "store_files.h"
#include "zarp/base/crypto.h"
#include "zarp/base/json.h"
#include "zarp/base/json_read.h"

namespace zarp::credentials {

namespace fs = std::filesystem;

namespace {

constexpr size_t kKeyBytes = 32;
constexpr size_t kKeyFileBytes = 64;  // key, then the SHA-256 of the key
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
// 8 bytes of kRecordMagic and 12 of nonce make 20. A file is header, ciphertext and tag, so one
// with an empty ciphertext would have 20 + 16 = 36 bytes.
constexpr size_t kHeaderBytes = 8 + kNonceBytes;
constexpr const char* kDeviceKeyName = "device.key";

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

bool key_file_valid(std::string_view file) {
  // The size is checked first because the comparison reads 32 bytes from offset 32. The digest
  // tells a damaged key file from a good one before the key is used.
  if (file.size() != kKeyFileBytes) return false;
  auto digest = sha256(file.substr(0, kKeyBytes));
  return std::memcmp(digest.data(), file.data() + kKeyBytes, kKeyBytes) == 0;
}

Result<SecretBuffer> load_device_key(const fs::path& folder, bool create, const RandomSource& random) {
  // The limit is the exact size: a file of 65 bytes comes back as failed and gives kUnavailable,
  // while one of 40 bytes is read and then refused as corrupt.
  BoundedRead file = read_bounded(folder / kDeviceKeyName, kKeyFileBytes);
  SecretBuffer contents = SecretBuffer::take(file.bytes);
  if (file.outcome == BoundedRead::Outcome::ok) {
    if (!key_file_valid(contents.view())) return fail(errors::kCorrupt);
    return SecretBuffer(contents.view().substr(0, kKeyBytes));
  }
  if (file.outcome == BoundedRead::Outcome::failed) return fail(errors::kUnavailable);

  // Without a key file, existing records could never be read again: making a
  // new key would only hide that they were lost.
  bool records = ZARP_TRY(folder_has_records(folder));
  if (records || !create) return fail(errors::kKeyLost);

  Result<std::string> drawn = random(kKeyBytes);
  if (!drawn.ok() || drawn->size() != kKeyBytes) return fail(errors::kKeyRandomFailed);
  SecretBuffer key = SecretBuffer::take(drawn.value());
  auto digest = sha256(key.view());
  SecretBuffer written(key.view());
  written.bytes().append(reinterpret_cast<const char*>(digest.data()), digest.size());
  ZARP_TRY_STATUS(replace_file(folder, kDeviceKeyName, written.view()));

  // The key is read back before anything is sealed with it, since a record sealed under a key that
  // did not reach the disk could not be opened again.
  BoundedRead back = read_bounded(folder / kDeviceKeyName, kKeyFileBytes);
  SecretBuffer back_bytes = SecretBuffer::take(back.bytes);
  if (back.outcome != BoundedRead::Outcome::ok) return fail(errors::kUnavailable);
  if (back_bytes.view() != written.view()) return fail(errors::kCorrupt);
  return key;
}

Result<std::string> seal(const SecretBuffer& key, std::string_view nonce, std::string_view aad,
                         const SecretBuffer& plaintext) {
  CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string out(kRecordMagic);
  out += nonce;
  // The final size is set before the pointer below is taken, because resize may move the buffer.
  // The 15 bytes of {"secret":null} give 20 + 15 + 16 = 51.
  out.resize(kHeaderBytes + plaintext.size() + kTagBytes);
  auto* cipher = reinterpret_cast<unsigned char*>(out.data() + kHeaderBytes);
  int len = 0;
  int tail = 0;
  bool sealed = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
                EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), bytes_of(nonce)) == 1 &&
                EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes_of(aad), static_cast<int>(aad.size())) == 1 &&
                EVP_EncryptUpdate(ctx.get(), cipher, &len, plaintext.data(), static_cast<int>(plaintext.size())) == 1 &&
                EVP_EncryptFinal_ex(ctx.get(), cipher + len, &tail) == 1 &&
                EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, cipher + plaintext.size()) == 1;
  // GCM adds no padding, so the ciphertext must be exactly as long as the plaintext.
  if (!sealed || static_cast<size_t>(len + tail) != plaintext.size()) return fail(errors::kUnavailable);
  return out;
}

// Decrypts only what authenticates: the tag covers the binding text, so a
// record moved to another key's file name fails here.
Result<SecretBuffer> open_sealed(const SecretBuffer& key, std::string_view file, std::string_view aad) {
  // The caller must have checked that the file has at least kHeaderBytes + kTagBytes bytes; a
  // shorter one would make the subtraction below wrap around. read_record does so.
  std::string_view nonce = file.substr(8, kNonceBytes);
  std::string_view cipher = file.substr(kHeaderBytes, file.size() - kHeaderBytes - kTagBytes);
  std::string tag(file.substr(file.size() - kTagBytes));
  SecretBuffer plain(cipher.size());
  CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  int tail = 0;
  bool opened =
      ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), bytes_of(nonce)) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes_of(aad), static_cast<int>(aad.size())) == 1 &&
      EVP_DecryptUpdate(ctx.get(), plain.data(), &len, bytes_of(cipher), static_cast<int>(cipher.size())) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), plain.data() + len, &tail) == 1;  // constant-time tag check
  // plain already holds decrypted bytes at this point, but they are not handed out unless the tag
  // matched; its destructor wipes them.
  if (!opened) return fail(errors::kCorrupt);
  return plain;
}

std::string plaintext_of(std::optional<std::string_view> secret) {
  if (!secret) return R"({"secret":null})";
  std::string quoted = dump_json(Json(std::string(*secret)));
  std::string text;
  // The wrapper adds 10 bytes in front and 1 behind. Reserving them all keeps the appends from
  // reallocating, which would leave a copy of the secret in freed memory.
  text.reserve(quoted.size() + 11);
  text += R"({"secret":)";
  text += quoted;
  text += '}';
  SecretBuffer::wipe(quoted);
  return text;
}

}  // namespace

Result<RecordRead> parse_plaintext(const SecretBuffer& plain) {
  JsonRepeats repeats;
  Result<Json> parsed = parse_json(plain.view(), repeats);
  if (!parsed.ok() || !parsed->is_object()) return fail(errors::kCorrupt);
  // Other members are ignored, even when repeated; a repeated `secret` is not.
  bool repeated = false;
  {
    JsonRepeatsScope scope(repeats);
    repeated = !find_record_member(*parsed, "secret").ok();
  }
  RecordRead record;
  record.kind = RecordRead::Kind::tombstone;
  auto it = parsed->find("secret");
  if (it != parsed->end() && !it->is_null()) {
    if (!it->is_string()) return fail(errors::kCorrupt);
    record.kind = RecordRead::Kind::secret;
    record.secret = it->get<std::string>();
    // The parsed JSON holds its own copy of the secret. This runs before the repeated check
    // returns, so that the copy is wiped on that path as well.
    SecretBuffer::wipe(it->get_ref<std::string&>());
  }
  if (repeated) {
    SecretBuffer::wipe(record.secret);
    return fail(errors::kCorrupt);
  }
  return record;
}

std::string binding_text(const Key& key) {
  // JSON quoting keeps the parts apart: service "a" with account "bc" and service "ab" with
  // account "c" give different texts, where plain joining would give the same.
  return dump_json(Json::array({std::string(kBindingLabel), key.service, key.account}));
}

std::string record_file_name(const Key& key) { return sha256_hex(binding_text(key)) + ".enc"; }

Result<RecordRead> read_record(const fs::path& folder, const Key& key) {
  BoundedRead file = read_bounded(folder / record_file_name(key), kMaxRecordBytes);
  // No file is not an error: the caller gets a default RecordRead, and the device key is not
  // touched.
  if (file.outcome == BoundedRead::Outcome::not_found) return RecordRead{};
  if (file.outcome == BoundedRead::Outcome::failed) return fail(errors::kUnavailable);
  if (file.bytes.size() < kHeaderBytes + kTagBytes || std::string_view(file.bytes).substr(0, 8) != kRecordMagic) {
    return fail(errors::kCorrupt);
  }
  // With create false, load_device_key returns before it would draw random bytes, so the empty
  // RandomSource is not called.
  SecretBuffer device_key = ZARP_TRY(load_device_key(folder, false, RandomSource{}));
  SecretBuffer plain = ZARP_TRY(open_sealed(device_key, file.bytes, binding_text(key)));
  return parse_plaintext(plain);
}

Status write_record(const fs::path& folder, const Key& key, std::optional<std::string_view> secret,
                    const RandomSource& random) {
  // A record that cannot be read is kept as it is: overwriting it would hide
  // the damage and lose whatever a restored key could still recover.
  ZARP_TRY(read_record(folder, key));

  std::string text = plaintext_of(secret);
  SecretBuffer plain = SecretBuffer::take(text);
  // The limit applies to the JSON text, not to the bare secret: a secret of n characters that need
  // no escape takes n + 13 bytes, and escapes add more.
  if (plain.size() > kMaxPlaintextBytes) return fail(errors::kTooLarge);
  SecretBuffer device_key = ZARP_TRY(load_device_key(folder, true, random));
  // Each write draws a new nonce, because using one twice under the same key breaks the secrecy
  // and the authentication of GCM.
  Result<std::string> nonce = random(kNonceBytes);
  if (!nonce.ok() || nonce->size() != kNonceBytes) return fail(errors::kNonceRandomFailed);
  std::string file = ZARP_TRY(seal(device_key, *nonce, binding_text(key), plain));
  ZARP_TRY_STATUS(replace_file(folder, record_file_name(key), file));

  // The check goes through the whole read path, with the key loaded from disk again, so success
  // means that a later read can open the record.
  RecordRead back = ZARP_TRY(read_record(folder, key));
  bool same = secret ? back.kind == RecordRead::Kind::secret && back.secret == *secret
                     : back.kind == RecordRead::Kind::tombstone;
  SecretBuffer::wipe(back.secret);
  if (!same) return fail(errors::kVerifyFailed);
  return ok();
}

}  // namespace zarp::credentials
