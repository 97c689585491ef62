/*
 * Validates and converts the cloud configuration and the identifiers used with it.
 * cloud_config_normalize reduces both URLs to bare origins and checks the public key, whereas the
 * JSON and text readers check only the record's shape, so reading a config does not normalize it.
 * One member table drives both reading and writing. Route building and user matching rely on the
 * identifier checks at the end.
 */
#include "zarp/cloud_auth/config.h"

#include <array>

#include "zarp/base/ascii.h"
#include "zarp/base/encoding.h"
#include "zarp/base/record_members.h"
#include "zarp/base/utf8.h"
#include "zarp/calendar/text/url.h"

namespace zarp::cloud_auth {

namespace {

// Compared as exact text; the IPv6 form carries the brackets that a URL host has.
bool is_loopback_host(const std::string& host) { return host == "localhost" || host == "127.0.0.1" || host == "[::1]"; }

// Control characters in the C0 and C1 ranges and DEL, read as UTF-8 code points.
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // U+0080 to U+009F are C2 80 to C2 9F.
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// Wants exactly three parts between dots, so "a.b" and "a.b.c.d" are refused, and reads only the
// middle one: it must be unpadded base64url of a JSON object whose role is "anon".
bool is_legacy_anonymous_key(std::string_view key) {
  const std::size_t first = key.find('.');
  if (first == std::string_view::npos) return false;
  const std::size_t second = key.find('.', first + 1);
  if (second == std::string_view::npos || key.find('.', second + 1) != std::string_view::npos) return false;
  const std::string_view payload = key.substr(first + 1, second - first - 1);
  // The decoder also takes padded text; the rule does not.
  if (payload.find('=') != std::string_view::npos) return false;
  Result<std::string> decoded = base64url_decode(payload);
  if (!decoded.ok()) return false;
  Result<Json> claims = parse_json(decoded.value());
  if (!claims.ok() || !claims->is_object()) return false;
  auto role = claims->find("role");
  return role != claims->end() && role->is_string() && role->get<std::string>() == "anon";
}

}  // namespace

// Returns scheme, host and any port, without a trailing slash. The route functions compare an
// origin as text, so a "/" left at the end would make them refuse the route.
Result<std::string> cloud_origin(std::string_view text) {
  const std::string trimmed = trim_unicode_space(text);
  std::optional<calendar::Url> url = calendar::parse_url(trimmed);
  if (!url) return fail(FailureCode::cloud_invalid_url);
  if (!url->host || url->host->empty()) return fail(FailureCode::cloud_invalid_url);
  if (url->scheme != "https" && !(url->scheme == "http" && is_loopback_host(*url->host)))
    return fail(FailureCode::cloud_invalid_url);
  const std::string path = url->pathname();
  // Whatever an origin cannot hold is refused rather than dropped: credentials, a path beyond "/",
  // a query or a fragment.
  if (!url->username.empty() || !url->password.empty() || url->opaque_path || (path != "/" && !path.empty()) ||
      url->query || url->fragment)
    return fail(FailureCode::cloud_invalid_url);
  std::string origin = url->scheme + "://" + *url->host;
  if (url->port) origin += ":" + std::to_string(*url->port);
  return origin;
}

std::optional<std::string> publishable_key(std::string_view key) {
  std::string trimmed = trim_unicode_space(key);
  if (trimmed.empty() || trimmed.size() > kMaxKeyBytes || has_control_character(trimmed)) return std::nullopt;
  // A key with the prefix but only 20 bytes is not refused here; it still gets the legacy check
  // below.
  if (trimmed.starts_with(kPublishableKeyPrefix) && trimmed.size() >= 21) return trimmed;
  if (is_legacy_anonymous_key(trimmed)) return trimmed;
  return std::nullopt;
}

Result<CloudConfig> cloud_config_normalize(const CloudConfig& config) {
  CloudConfig normal;
  normal.backend_url = ZARP_TRY(cloud_origin(config.backend_url));
  normal.supabase_url = ZARP_TRY(cloud_origin(config.supabase_url));
  std::optional<std::string> key = publishable_key(config.publishable_key);
  if (!key) return fail(FailureCode::cloud_public_key_required);
  normal.publishable_key = std::move(*key);
  return normal;
}

namespace {

// Reading and writing share this table, so a key renamed here changes both. All three members are
// required.
constexpr std::array<records::Member<CloudConfig>, 3> kConfigMembers{{
    {"backendUrl", records::Presence::required, records::read_field<&CloudConfig::backend_url>,
     records::write_field<&CloudConfig::backend_url>},
    {"supabaseUrl", records::Presence::required, records::read_field<&CloudConfig::supabase_url>,
     records::write_field<&CloudConfig::supabase_url>},
    {"publishableKey", records::Presence::required, records::read_field<&CloudConfig::publishable_key>,
     records::write_field<&CloudConfig::publishable_key>},
}};
static_assert(records::keys_need_no_escaping(kConfigMembers));

}  // namespace

std::string cloud_config_text(const CloudConfig& config) {
  std::string out;
  records::write_members<CloudConfig>(out, kConfigMembers, config);
  return out;
}

// The unchecked value() relies on cloud_config_text writing valid JSON.
Json cloud_config_json(const CloudConfig& config) { return parse_json(cloud_config_text(config)).value(); }

Result<CloudConfig> cloud_config_record(const Json& value) {
  return records::read_record(value, "CloudConfig", kConfigMembers);
}

// Replaces the record reader's own failure with one code; cloud_config_record passes that failure
// on unchanged.
Result<CloudConfig> cloud_config_from_json(const Json& value) {
  Result<CloudConfig> config = cloud_config_record(value);
  if (!config.ok()) return fail(FailureCode::cloud_invalid_config);
  return config;
}

Result<CloudConfig> cloud_config_from_text(std::string_view text) {
  Result<Json> parsed = parse_json(text);
  if (!parsed.ok()) return fail(FailureCode::cloud_invalid_config);
  return cloud_config_from_json(parsed.value());
}

// Takes 36 characters, hex digits in either case with hyphens at positions 8, 13, 18 and 23, which
// gives groups of 8, 4, 4, 4 and 12. An identifier of zeros alone is refused.
bool is_cloud_identifier(std::string_view text) {
  if (text.size() != 36) return false;
  bool all_zero = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
      continue;
    }
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
    if (c != '0') all_zero = false;
  }
  return !all_zero;
}

// Lower case gives one spelling per identifier, so cloud_token_grant can compare two user ids as
// plain strings.
std::optional<std::string> cloud_identifier_lower(std::string_view text) {
  if (!is_cloud_identifier(text)) return std::nullopt;
  return ascii_lowercase(text);
}

Result<std::string> cloud_user_id(const Json& user) {
  if (!user.is_object()) return fail(FailureCode::cloud_invalid_session);
  auto id = user.find("id");
  if (id == user.end() || !id->is_string()) return fail(FailureCode::cloud_invalid_session);
  auto anonymous = user.find("is_anonymous");
  // Only a boolean true refuses the user; a missing or non-boolean member passes.
  if (anonymous != user.end() && anonymous->is_boolean() && anonymous->get<bool>())
    return fail(FailureCode::cloud_invalid_session);
  std::optional<std::string> lower = cloud_identifier_lower(id->get<std::string>());
  if (!lower) return fail(FailureCode::cloud_invalid_session);
  return *lower;
}

}  // namespace zarp::cloud_auth
