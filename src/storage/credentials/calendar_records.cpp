#include "zarp/base/json.h"
#include "zarp/base/json_read.h"
#include "zarp/credentials/calendar_credentials.h"

namespace zarp::credentials {

std::string google_secret_to_json(const GoogleSecret& s) {
  Json j = Json::object();
  j["access_token"] = s.access_token;
  j["refresh_token"] = s.refresh_token;
  j["expires_at"] = s.expires_at;
  j["email"] = s.email;
  j["client_id"] = s.client_id;
  j["client_secret"] = s.client_secret;
  j["scope"] = s.scope;
  return dump_json(j);
}

std::string icloud_login_to_json(const ICloudLogin& l) {
  Json j = Json::object();
  j["apple_id"] = l.apple_id;
  j["app_password"] = l.app_password;
  j["home"] = l.home;
  return dump_json(j);
}

namespace {

Result<GoogleSecret> google_secret_from_value(const Json& v) {
  ZARP_TRY_STATUS(expect_object(v, "struct GoogleSecret"));
  GoogleSecret s;
  s.access_token = ZARP_TRY(get_string(v, "access_token"));
  s.refresh_token = ZARP_TRY(get_string(v, "refresh_token"));
  s.expires_at = ZARP_TRY(get_i64(v, "expires_at"));
  s.email = ZARP_TRY(get_string(v, "email"));
  s.client_id = ZARP_TRY(get_string(v, "client_id"));
  s.client_secret = ZARP_TRY(get_string(v, "client_secret"));
  s.scope = ZARP_TRY(get_or<std::string>(v, "scope", ""));
  return s;
}

Result<ICloudLogin> icloud_login_from_value(const Json& v) {
  ZARP_TRY_STATUS(expect_object(v, "struct ICloudLogin"));
  ICloudLogin l;
  l.apple_id = ZARP_TRY(get_string(v, "apple_id"));
  l.app_password = ZARP_TRY(get_string(v, "app_password"));
  l.home = ZARP_TRY(get_string(v, "home"));
  return l;
}

}  // namespace

// The stored records report their own failures without a position; a refused
// repeated key keeps the parser's.
Result<GoogleSecret> google_secret_from_json(std::string_view text) {
  return read_json_text<GoogleSecret>(text, &google_secret_from_value, ReadFailurePosition::none);
}

Result<ICloudLogin> icloud_login_from_json(std::string_view text) {
  return read_json_text<ICloudLogin>(text, &icloud_login_from_value, ReadFailurePosition::none);
}

}  // namespace zarp::credentials
