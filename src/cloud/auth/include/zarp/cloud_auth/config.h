// The cloud configuration (which backend and which authentication service an
// account belongs to) and the identifier rules every cloud step shares.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/failure_codes.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::cloud_auth {

struct CloudConfig {
  std::string backend_url;      // "backendUrl"
  std::string supabase_url;     // "supabaseUrl"
  std::string publishable_key;  // "publishableKey", sent as the `apikey` header
  bool operator==(const CloudConfig&) const = default;
};

// The publishable keys of the authentication service begin with this.
inline constexpr std::string_view kPublishableKeyPrefix = "sb_publishable_";
inline constexpr std::size_t kMaxKeyBytes = 16384;

// Scheme, "://", host and a non-default port: https always, http only on
// "localhost", "127.0.0.1" or "[::1]"; no credentials, path "/" at most, no
// query or fragment. CLOUD_INVALID_URL otherwise.
Result<std::string> cloud_origin(std::string_view text);

// The key trimmed (Unicode white space), when the key rule admits it:
// at most 16,384 bytes, no control character, and either the publishable
// prefix with 21 bytes or more, or a legacy anonymous key (three parts, the
// middle one unpadded base64url of a JSON object whose "role" is "anon").
std::optional<std::string> publishable_key(std::string_view key);

// Both origins and the key; CLOUD_INVALID_URL or CLOUD_PUBLIC_KEY_REQUIRED.
Result<CloudConfig> cloud_config_normalize(const CloudConfig& config);

// {"backendUrl","supabaseUrl","publishableKey"} in this order.
Json cloud_config_json(const CloudConfig& config);
std::string cloud_config_text(const CloudConfig& config);  // compact
// The record as an argument: the reader's own texts ("missing field `x`" ...).
Result<CloudConfig> cloud_config_record(const Json& value);
// The three keys must be texts (other keys ignored); CLOUD_INVALID_CONFIG.
Result<CloudConfig> cloud_config_from_json(const Json& value);
// Stored text: not JSON or not an object is CLOUD_INVALID_CONFIG too.
Result<CloudConfig> cloud_config_from_text(std::string_view text);

// A cloud identifier (8-4-4-4-12 hexadecimal digits, either case, not all
// zero), as given; nothing otherwise.
bool is_cloud_identifier(std::string_view text);
// The identifier lower-cased (ASCII), or nothing.
std::optional<std::string> cloud_identifier_lower(std::string_view text);

// A user object: its "id" a cloud identifier, not anonymous; the id
// lower-cased, or CLOUD_INVALID_SESSION.
Result<std::string> cloud_user_id(const Json& user);

}  // namespace zarp::cloud_auth
