#include <cmath>
#include <cstdlib>
#include <limits>

#include "zarp/agent/usage/usage_limits.h"
#include "zarp/base/crypto.h"
#include "zarp/base/fs.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::agent::usage {

namespace {

// Limits files are a few hundred bytes; anything far larger is not one.
constexpr std::size_t kCacheFileLimit = 1024 * 1024;

// The text as a decimal floating-point number ("12", "-0.5", "1e3"); no
// white space, no hexadecimal, nothing after the number.
std::optional<double> decimal_text_value(const std::string& text) {
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> any_number(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return decimal_text_value(value.get<std::string>());
  return std::nullopt;
}

}  // namespace

std::string rate_limits_json(const RateLimits& limits) { return limits::rate_limits_text(limits); }

Json rate_limits_answer(const std::optional<RateLimits>& limits) {
  if (!limits) return Json(nullptr);
  return parse_json(rate_limits_json(*limits)).value();
}

std::optional<RateLimits> rate_limits_cache_read(const std::filesystem::path& path) {
  Result<std::string> text = read_file(path, kCacheFileLimit);
  if (!text.ok()) return std::nullopt;
  Result<RateLimits> limits = limits::rate_limits_parse(*text);
  if (!limits.ok()) return std::nullopt;
  return limits::rate_limits_normalize(std::move(*limits));
}

std::optional<double> json_number_value(const Json& value) {
  std::optional<double> number = any_number(value);
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return number;
}

std::optional<std::int64_t> reset_time_parse(const Json& value) {
  if (std::optional<double> x = any_number(value); x && std::isfinite(*x)) {
    double seconds = *x > 1e12 ? *x / 1000.0 : *x;
    seconds = std::trunc(seconds);
    // Out of range saturates, as a float-to-integer conversion that cannot fail.
    if (seconds >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (seconds <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(seconds);
  }
  if (value.is_string())
    if (auto instant = calendar::tz::parse_rfc3339(value.get<std::string>()))
      return static_cast<std::int64_t>(instant->seconds.time_since_epoch().count());
  return std::nullopt;
}

FetchKind http_failure_kind(const net::Outcome& outcome) {
  const net::Reply* reply = std::get_if<net::Reply>(&outcome);
  if (!reply) return FetchKind::failed;
  if (reply->status == 401 || reply->status == 403) return FetchKind::unauthorized;
  if (reply->status == 429) return FetchKind::rate_limited;
  return FetchKind::failed;
}

Result<Json> http_json_read(const net::Reply& reply) {
  if (reply.body_exceeded) return fail(std::string(kHttpBodyTooLarge));
  return parse_json(reply.body, DuplicateKeys::keep_last);
}

const Json* json_member(const Json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(std::string(name));
  return found == object.end() ? nullptr : &*found;
}

bool printable_ascii_token(std::string_view token) {
  for (unsigned char c : token)
    if (c < 33 || c > 126) return false;
  return true;
}

std::string usage_cache_key(std::string_view prefix, std::string_view secret) {
  return std::string(prefix) + "-" + sha256_hex(secret);
}

}  // namespace zarp::agent::usage
