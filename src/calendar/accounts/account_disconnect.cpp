/*
 * Forgets the stored sign-in of a calendar provider. Each task passes its provider's lock and a
 * body to commit_calendar_auth, and the body clears what that provider keeps besides the
 * credential before deleting the credential itself. A disconnect also moves the lock's generation,
 * which is how work already running finds out that its sign-in is gone.
 */
#include "zarp/calendar/accounts/account_disconnect.h"

#include <filesystem>

#include "zarp/calendar/dida/dida_feed_cache.h"
#include "zarp/calendar/dida/dida_subscription.h"
#include "zarp/calendar/generic_caldav/caldav_connection.h"
#include "zarp/calendar/google/google_tokens.h"
#include "zarp/calendar/icloud/icloud_memos.h"
#include "zarp/calendar/outlook/outlook_credential.h"
#include "zarp/calendar/outlook/outlook_tokens.h"
#include "zarp/credentials/store.h"

namespace zarp::calendar {
namespace {

// Removes a legacy file when it is there; the failure is `prefix` + the
// system's text.
Status remove_legacy_file(const std::optional<std::filesystem::path>& path, const char* prefix) {
  // No known path means there is nothing to remove, which counts as success.
  if (!path) return ok();
  std::error_code ec;
  // remove() returns false with no error when the file is absent, so only a real error, such as a
  // folder that is not empty, fails here.
  if (!std::filesystem::remove(*path, ec) && ec && ec != std::errc::no_such_file_or_directory)
    return fail(prefix + ec.message());
  return ok();
}

}  // namespace

Status outlook_disconnect_task(const outlook::OutlookEnv& env) {
  return commit_calendar_auth(outlook::outlook_auth_lock(), std::nullopt, [&] {
    return credentials::credential_delete(env.places.store, env.places.service, outlook::kOutlookCredentialAccount);
  });
}

Status google_disconnect_task(const google::GoogleEnv& env) {
  return commit_calendar_auth(google::google_auth_lock(), std::nullopt, [&]() -> Status {
    // The old file goes first. If it cannot be removed, the body returns before the delete and the
    // stored credential stays, so the disconnect can be tried again.
    ZARP_TRY_STATUS(
        remove_legacy_file(credentials::legacy_google_auth_path(env.places), errors::kGoogleLegacyNotCleared));
    return credentials::credential_delete(env.places.store, env.places.service, credentials::kGoogleAccount);
  });
}

Status icloud_disconnect_task() {
  return commit_calendar_auth(icloud_auth_lock(), std::nullopt, []() -> Status {
    // The memos are cleared before the steps that can fail, so they are empty even when the
    // disconnect is refused.
    icloud_window_memo_clear();
    icloud_forget_write_indexes();
    ZARP_TRY_STATUS(remove_legacy_file(credentials::legacy_icloud_auth_path(), errors::kIcloudLegacyNotCleared));
    return credentials::credential_delete(credentials::app_service(), credentials::kICloudAccount);
  });
}

Status caldav_disconnect_task() {
  return commit_calendar_auth(caldav_auth_lock(), std::nullopt, [] {
    return credentials::credential_delete(credentials::app_service(), kCaldavCredentialAccount);
  });
}

Status dida_disconnect_task() {
  return commit_calendar_auth(dida_auth_lock(), std::nullopt, [] {
    clear_dida_feed_cache();
    return credentials::credential_delete(credentials::app_service(), kDidaCredentialAccount);
  });
}

}  // namespace zarp::calendar
