// Forgetting a provider's sign-in. Each disconnect holds its provider's
// authorisation lock from the generation step to the deletion: a connect's
// final save then either lands before it (and is deleted) or fails after it,
// and every operation of that provider still running fails at its next
// generation check. A lock left broken gives kAuthLockPoisoned and nothing
// else happens. Cached events stay in the event cache; only the sign-in and
// the provider's in-process memos go.
#pragma once

#include "zarp/base/result.h"
#include "zarp/calendar/google/google_env.h"
#include "zarp/calendar/outlook/outlook_env.h"

namespace zarp::calendar {

namespace errors {
// Followed by the file system's text; the credential then stays.
inline constexpr const char* kGoogleLegacyNotCleared = "无法清除 Google 授权：";
inline constexpr const char* kIcloudLegacyNotCleared = "无法断开 iCloud：";
}  // namespace errors

Status outlook_disconnect_task(const outlook::OutlookEnv& env);
// Also removes the legacy token file "google-auth.json".
Status google_disconnect_task(const google::GoogleEnv& env);
// Also empties the window memo and the write layer's memos and removes the
// legacy login file "icloud-auth.json".
Status icloud_disconnect_task();
Status caldav_disconnect_task();
// Also empties the feed memo.
Status dida_disconnect_task();

}  // namespace zarp::calendar
