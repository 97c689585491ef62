// Sealed record files: the binding of a record to its key, the device key
// and AES-256-GCM sealing. The caller holds the store lock.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"
#include "zarp/credentials/store.h"
#include "zarp/credentials/store_steps.h"

namespace zarp::credentials {

// Fixed for every build that must read the same records: it names every
// record file and is authenticated with every record.
inline constexpr std::string_view kBindingLabel = "zarp-calendar-credentials-v1";
inline constexpr std::string_view kRecordMagic = "ZCRED001";

// ["<label>","<service>","<account>"], compact JSON.
std::string binding_text(const Key& key);
// SHA-256 of the binding text in hex, followed by ".enc".
std::string record_file_name(const Key& key);

class SecretBuffer;

using RandomSource = std::function<Result<std::string>(size_t)>;

// The decrypted record `{"secret": <text or null>}`: a missing or null
// `secret` is a tombstone; other members are ignored; anything else, a
// repeated `secret` included, is corrupt.
Result<RecordRead> parse_plaintext(const SecretBuffer& plain);

// The record of `key` in `folder`.
Result<RecordRead> read_record(const std::filesystem::path& folder, const Key& key);

// Seals and writes `secret` (a tombstone for nullopt), then reads it back.
// A record that cannot be read is never overwritten.
Status write_record(const std::filesystem::path& folder, const Key& key, std::optional<std::string_view> secret,
                    const RandomSource& random);

}  // namespace zarp::credentials
