/*
 * Converts the two account records to and from JSON text. One member table per record drives both
 * directions, so reading and writing agree on the keys. Reading goes from text to a JSON value,
 * then through an object check to the record; writing appends the members straight to a string.
 */
#include <array>
#include <string>

#include "zarp/base/json.h"
#include "zarp/base/json_read.h"
#include "zarp/base/record_members.h"
#include "zarp/credentials/calendar_credentials.h"

namespace zarp::credentials {

namespace {

using records::Member;
using records::Presence;
using records::read_field;
using records::write_field;

// Each entry ties a JSON key to one field's reader and writer. The order here is the order of the
// written members, so moving an entry changes the stored text. A missing required key fails the
// read.
constexpr std::array<Member<GoogleSecret>, 7> kGoogleSecretMembers{{
    {"access_token", Presence::required, read_field<&GoogleSecret::access_token>,
     write_field<&GoogleSecret::access_token>},
    {"refresh_token", Presence::required, read_field<&GoogleSecret::refresh_token>,
     write_field<&GoogleSecret::refresh_token>},
    {"expires_at", Presence::required, read_field<&GoogleSecret::expires_at>, write_field<&GoogleSecret::expires_at>},
    {"email", Presence::required, read_field<&GoogleSecret::email>, write_field<&GoogleSecret::email>},
    {"client_id", Presence::required, read_field<&GoogleSecret::client_id>, write_field<&GoogleSecret::client_id>},
    {"client_secret", Presence::required, read_field<&GoogleSecret::client_secret>,
     write_field<&GoogleSecret::client_secret>},
    // Files written before the scope was kept have none: it reads as empty.
    {"scope", Presence::defaulted, read_field<&GoogleSecret::scope>, write_field<&GoogleSecret::scope>},
}};
// Stops the build if a key would need JSON escaping, so a new key must be plain text.
static_assert(records::keys_need_no_escaping(kGoogleSecretMembers));

constexpr std::array<Member<ICloudLogin>, 3> kICloudLoginMembers{{
    {"apple_id", Presence::required, read_field<&ICloudLogin::apple_id>, write_field<&ICloudLogin::apple_id>},
    {"app_password", Presence::required, read_field<&ICloudLogin::app_password>,
     write_field<&ICloudLogin::app_password>},
    {"home", Presence::required, read_field<&ICloudLogin::home>, write_field<&ICloudLogin::home>},
}};
static_assert(records::keys_need_no_escaping(kICloudLoginMembers));

// The stored forms are objects only; a list of the members is refused.
Result<GoogleSecret> google_secret_from_value(const Json& v) {
  // Must come before read_record, which would otherwise be handed values that are not objects.
  ZARP_TRY_STATUS(expect_object(v, "struct GoogleSecret"));
  return records::read_record(v, "GoogleSecret", kGoogleSecretMembers);
}

Result<ICloudLogin> icloud_login_from_value(const Json& v) {
  ZARP_TRY_STATUS(expect_object(v, "struct ICloudLogin"));
  return records::read_record(v, "ICloudLogin", kICloudLoginMembers);
}

}  // namespace

std::string google_secret_to_json(const GoogleSecret& s) {
  std::string out;
  // Uses the same table as the reader, so a member added there is both written and read.
  records::write_members<GoogleSecret>(out, kGoogleSecretMembers, s);
  return out;
}

std::string icloud_login_to_json(const ICloudLogin& l) {
  std::string out;
  records::write_members<ICloudLogin>(out, kICloudLoginMembers, l);
  return out;
}

// The stored records report their own failures without a position; a refused
// repeated key keeps the parser's.
Result<GoogleSecret> google_secret_from_json(std::string_view text) {
  // The converter is passed as a function and receives the parsed value, so text that is not JSON
  // fails before any member is looked at.
  return read_json_text<GoogleSecret>(text, &google_secret_from_value, ReadFailurePosition::none);
}

Result<ICloudLogin> icloud_login_from_json(std::string_view text) {
  return read_json_text<ICloudLogin>(text, &icloud_login_from_value, ReadFailurePosition::none);
}

}  // namespace zarp::credentials
