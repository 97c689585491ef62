#include "zarp/calendar/generic_caldav/caldav_connection.h"

#include "zarp/base/json_read.h"
#include "zarp/credentials/store.h"

namespace zarp::calendar {

std::string caldav_account_label(const CaldavConnection& connection) {
  return connection.username + " @ " + connection.server;
}

std::string caldav_connection_to_json(const CaldavConnection& c) {
  Json value = Json::object();
  value["server"] = c.server;
  value["username"] = c.username;
  value["password"] = c.password;
  value["home"] = c.home;
  value["direct"] = c.direct;
  return dump_json(value);
}

namespace {

Result<CaldavConnection> caldav_connection_from_value(const Json& v) {
  if (v.is_array()) {
    if (v.size() != 5) return fail(invalid_length_text(v.size(), "struct Secret with 5 elements"));
    // One member at a time: a failure inside a braced initializer would leak
    // the members (the password among them) already read.
    CaldavConnection connection;
    connection.server = ZARP_TRY(to_string_value(v[0]));
    connection.username = ZARP_TRY(to_string_value(v[1]));
    connection.password = ZARP_TRY(to_string_value(v[2]));
    connection.home = ZARP_TRY(to_string_value(v[3]));
    connection.direct = ZARP_TRY(to_bool(v[4]));
    return connection;
  }
  ZARP_TRY_STATUS(expect_object(v, "struct Secret"));
  CaldavConnection connection;
  connection.server = ZARP_TRY(get_string(v, "server"));
  connection.username = ZARP_TRY(get_string(v, "username"));
  connection.password = ZARP_TRY(get_string(v, "password"));
  connection.home = ZARP_TRY(get_string(v, "home"));
  connection.direct = ZARP_TRY(get_bool(v, "direct"));
  return connection;
}

}  // namespace

Result<CaldavConnection> caldav_connection_from_json(std::string_view text) {
  return read_json_text<CaldavConnection>(text, &caldav_connection_from_value, ReadFailurePosition::none);
}

Result<CaldavConnection> caldav_load_connection() {
  credentials::ReadResult stored = credentials::credential_read(credentials::app_service(), kCaldavCredentialAccount);
  if (!stored.ok()) return fail(errors::kCaldavCredentialsUnreadable);
  if (!stored.value()) return fail(errors::kCaldavNotConnected);
  Result<CaldavConnection> connection = caldav_connection_from_json(**stored);
  if (!connection.ok()) return fail(errors::kCaldavConnectionDamaged);
  return connection;
}

Status caldav_check_account(std::string_view label) {
  CaldavConnection connection = ZARP_TRY(caldav_load_connection());
  if (caldav_account_label(connection) != label) return fail(errors::kCaldavAccountSwitched);
  return ok();
}

}  // namespace zarp::calendar
