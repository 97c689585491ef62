#include "zarp/calendar/generic_caldav/caldav_connection.h"

#include <array>

#include "zarp/base/json_read.h"
#include "zarp/base/record_members.h"
#include "zarp/credentials/store.h"

namespace zarp::calendar {

std::string caldav_account_label(const CaldavConnection& connection) {
  return connection.username + " @ " + connection.server;
}

namespace {

using records::Member;
using records::Presence;
using records::read_field;
using records::write_field;

// Read as an object or as the list of its five members in this order.
constexpr std::array<Member<CaldavConnection>, 5> kConnectionMembers{{
    {"server", Presence::required, read_field<&CaldavConnection::server>, write_field<&CaldavConnection::server>},
    {"username", Presence::required, read_field<&CaldavConnection::username>, write_field<&CaldavConnection::username>},
    {"password", Presence::required, read_field<&CaldavConnection::password>, write_field<&CaldavConnection::password>},
    {"home", Presence::required, read_field<&CaldavConnection::home>, write_field<&CaldavConnection::home>},
    {"direct", Presence::required, read_field<&CaldavConnection::direct>, write_field<&CaldavConnection::direct>},
}};
static_assert(records::keys_need_no_escaping(kConnectionMembers));

Result<CaldavConnection> caldav_connection_from_value(const Json& v) {
  // A longer list names the record's own length, as a shorter one does.
  if (v.is_array() && v.size() > kConnectionMembers.size())
    return fail(invalid_length_text(v.size(), "struct Secret with 5 elements"));
  return records::read_record(v, "Secret", kConnectionMembers);
}

}  // namespace

std::string caldav_connection_to_json(const CaldavConnection& c) {
  std::string out;
  records::write_members<CaldavConnection>(out, kConnectionMembers, c);
  return out;
}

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
