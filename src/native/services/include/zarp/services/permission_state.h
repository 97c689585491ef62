// The state of the seven desktop permissions, read afresh from the source
// that owns each one (the reminders bridge, the notification service, the
// native module), and the request that either asks the user, hands the user
// to the permission guide or simply answers the state. The commands
// `permission_status` and `permission_request` and the "permission-changed"
// event all read states here, so that they can never disagree.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::services {

namespace texts {
inline constexpr std::string_view kUnknownPermission = "未知的权限";
inline constexpr std::string_view kGuideNotOpened = "permission guide: could not open ";
inline constexpr std::string_view kRequestFailed = "权限请求失败";
}  // namespace texts

// The sources of the states. Each may block; none is called on the main
// thread by this module (the program's `prompt` and `guide` post there).
struct PermissionSources {
  // The reminders bridge with an action ("status" or "connect").
  std::function<Result<Json>(std::string_view action)> reminders;
  // The notification authorization word; `ask` true asks the user.
  std::function<Result<std::string>(bool ask)> notifications;
  // The native module's status number of a kind.
  std::function<std::int32_t(const std::string& kind)> native_status;
  // Asks the user through the system's own prompt; answers a status number.
  std::function<Result<std::int32_t>(const std::string& kind)> prompt;
  // Hands the user to the guide with the texts' compact JSON; fails only when
  // that step cannot be started (a guide that does not open writes
  // kGuideNotOpened and the kind to standard error). Never waits for the
  // guide's end.
  std::function<Status(const std::string& kind, const std::string& texts)> guide;
};

bool is_permission_kind(std::string_view kind);

// "authorized", "denied" and "notDetermined" keep their meaning; any other
// word (a development run's "development") is "unsupported".
std::string notification_state_word(std::string_view word);

// One kind's state word; never fails ("unknown" when unreadable).
std::string permission_state(const std::string& kind, const PermissionSources& sources);

// Every kind's state, one object with a member per kind.
Json permission_status_map(const PermissionSources& sources);

// The answer of `permission_request`: a state word or "guiding".
Result<std::string> permission_request_body(const std::string& kind, const Json& texts,
                                            const PermissionSources& sources);

// Test seam: the process has not prompted for the location yet.
void reset_location_prompt_for_tests();

}  // namespace zarp::services
