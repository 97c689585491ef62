/*
 * Builds the served content security policy by inserting service origins into the directives of
 * the constant policy. Each step works on a copy and hands it to the next.
 */
#include "csp.h"

#ifndef ZARP_MAP_ORIGIN
#define ZARP_MAP_ORIGIN ""
#endif
#ifndef ZARP_WEATHER_ORIGIN
#define ZARP_WEATHER_ORIGIN ""
#endif

namespace zarp::shell {
namespace {

void add_source(std::string& policy, std::string_view directive, std::string_view source) {
  auto at = policy.find(directive);
  // A directive the policy lacks is not created.
  if (at == std::string::npos) return;
  auto end = policy.find(';', at);
  // Inserting before the semicolon extends this directive: "img-src 'self'; x" becomes "img-src
  // 'self' ORIGIN; x".
  policy.insert(end == std::string::npos ? policy.size() : end, " " + std::string(source));
}

}  // namespace

std::string with_map_origin(std::string_view policy, std::string_view origin) {
  std::string out(policy);
  if (origin.empty()) return out;
  add_source(out, "connect-src ", origin);
  add_source(out, "img-src ", origin);
  return out;
}

std::string with_connect_origin(std::string_view policy, std::string_view origin) {
  std::string out(policy);
  if (!origin.empty()) add_source(out, "connect-src ", origin);
  return out;
}

std::string content_security_policy() {
  // Built on the first call; later calls copy it.
  static const std::string policy =
      with_connect_origin(with_map_origin(kContentSecurityPolicy, ZARP_MAP_ORIGIN), ZARP_WEATHER_ORIGIN);
  return policy;
}

}  // namespace zarp::shell
