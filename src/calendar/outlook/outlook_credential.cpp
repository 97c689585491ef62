#include "zarp/calendar/outlook/outlook_credential.h"

#include "zarp/base/json_read.h"
#include "zarp/credentials/store.h"

namespace zarp::calendar::outlook {

std::string outlook_credential_json(const OutlookCredential& c) {
  Json value = Json::object();
  value["access_token"] = c.access_token;
  value["refresh_token"] = c.refresh_token;
  value["expires_at"] = c.expires_at;
  value["account"] = c.account;
  value["client_id"] = c.client_id;
  value["scope"] = c.scope;
  return dump_json(value);
}

Result<OutlookCredential> outlook_credential_from_json(std::string_view text) {
  return read_json_text<OutlookCredential>(text, [](const Json& v) -> Result<OutlookCredential> {
    ZARP_TRY_STATUS(expect_object(v, "struct OutlookCredential"));
    // One member at a time: a failure inside a braced initializer would leak
    // the tokens already read.
    OutlookCredential credential;
    credential.access_token = ZARP_TRY(get_string(v, "access_token"));
    credential.refresh_token = ZARP_TRY(get_string(v, "refresh_token"));
    credential.expires_at = ZARP_TRY(get_i64(v, "expires_at"));
    credential.account = ZARP_TRY(get_string(v, "account"));
    credential.client_id = ZARP_TRY(get_string(v, "client_id"));
    credential.scope = ZARP_TRY(get_string(v, "scope"));
    return credential;
  });
}

Result<std::optional<StoredOutlookCredential>> outlook_find_credential(const OutlookEnv& env) {
  credentials::ReadResult read =
      credentials::credential_read(env.places.store, env.places.service, kOutlookCredentialAccount);
  if (!read.ok()) return read.failure();
  if (!read->has_value()) return std::optional<StoredOutlookCredential>();
  Result<OutlookCredential> credential = outlook_credential_from_json(**read);
  if (!credential.ok()) return fail(errors::kCredentialUnreadable);
  return std::optional<StoredOutlookCredential>(
      StoredOutlookCredential{std::move(**read), std::move(credential).value()});
}

Result<StoredOutlookCredential> outlook_load_credential(const OutlookEnv& env) {
  std::optional<StoredOutlookCredential> found = ZARP_TRY(outlook_find_credential(env));
  if (!found) return fail(errors::kNotConnected);
  return std::move(*found);
}

}  // namespace zarp::calendar::outlook
