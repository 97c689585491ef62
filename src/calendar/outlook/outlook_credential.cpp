/*
 * Turns the Outlook credential into its stored JSON text and back, and reads it from the
 * credential store. One member table drives both directions, so writer and reader agree on the
 * keys. The find function tells a store failure, an empty place and a stored credential apart; the
 * load function builds on it and makes the empty place a failure, for callers that need a
 * connection.
 */
#include "zarp/calendar/outlook/outlook_credential.h"

#include <array>
#include <string>

#include "zarp/base/json_read.h"
#include "zarp/base/record_members.h"
#include "zarp/credentials/store.h"

namespace zarp::calendar::outlook {

namespace {

using records::Member;
using records::Presence;
using records::read_field;
using records::write_field;

// All members are required: a stored text that lacks one is refused, and outlook_find_credential
// then reports the credential as unreadable. Renaming a key has the same effect on texts already
// stored.
constexpr std::array<Member<OutlookCredential>, 6> kCredentialMembers{{
    {"access_token", Presence::required, read_field<&OutlookCredential::access_token>,
     write_field<&OutlookCredential::access_token>},
    {"refresh_token", Presence::required, read_field<&OutlookCredential::refresh_token>,
     write_field<&OutlookCredential::refresh_token>},
    {"expires_at", Presence::required, read_field<&OutlookCredential::expires_at>,
     write_field<&OutlookCredential::expires_at>},
    {"account", Presence::required, read_field<&OutlookCredential::account>, write_field<&OutlookCredential::account>},
    {"client_id", Presence::required, read_field<&OutlookCredential::client_id>,
     write_field<&OutlookCredential::client_id>},
    {"scope", Presence::required, read_field<&OutlookCredential::scope>, write_field<&OutlookCredential::scope>},
}};
// Fails the build, not the stored text, when a key would need JSON escaping.
static_assert(records::keys_need_no_escaping(kCredentialMembers));

}  // namespace

std::string outlook_credential_json(const OutlookCredential& c) {
  std::string out;
  records::write_members<OutlookCredential>(out, kCredentialMembers, c);
  return out;
}

// The stored form is an object only; a list of the members is refused.
Result<OutlookCredential> outlook_credential_from_json(std::string_view text) {
  return read_json_text<OutlookCredential>(text, [](const Json& v) -> Result<OutlookCredential> {
    ZARP_TRY_STATUS(expect_object(v, "struct OutlookCredential"));
    return records::read_record(v, "OutlookCredential", kCredentialMembers);
  });
}

Result<std::optional<StoredOutlookCredential>> outlook_find_credential(const OutlookEnv& env) {
  credentials::ReadResult read =
      credentials::credential_read(env.places.store, env.places.service, kOutlookCredentialAccount);
  if (!read.ok()) return read.failure();
  // Nothing stored is a success with an empty optional, unlike the store failure passed on above.
  if (!read->has_value()) return std::optional<StoredOutlookCredential>();
  Result<OutlookCredential> credential = outlook_credential_from_json(**read);
  if (!credential.ok()) return fail(errors::kCredentialUnreadable);
  // The raw text is moved out only now, after the parser has finished with its view of it.
  return std::optional<StoredOutlookCredential>(
      StoredOutlookCredential{std::move(**read), std::move(credential).value()});
}

Result<StoredOutlookCredential> outlook_load_credential(const OutlookEnv& env) {
  std::optional<StoredOutlookCredential> found = ZARP_TRY(outlook_find_credential(env));
  if (!found) return fail(errors::kNotConnected);
  return std::move(*found);
}

}  // namespace zarp::calendar::outlook
