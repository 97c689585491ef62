// What a click on one of the program's notices does: a reminder brings `main`
// forward and has the front end open the event ("tray-open") or the time
// block's editor ("tray-edit"); its "join-meet" button opens the meeting
// link; an agent's notice opens its session; the island's hot-key notice
// opens the island's settings page. Closing a notice does nothing.
#pragma once

#include <functional>
#include <string>

#include "zarp/base/json.h"
#include "zarp/notifications/notifier.h"

namespace zarp::notify {

inline constexpr const char* kTrayOpenEvent = "tray-open";
inline constexpr const char* kTrayEditEvent = "tray-edit";
inline constexpr const char* kIslandSettingsEvent = "island-settings";
// The user-info key of a notice whose click opens the island's settings page.
inline constexpr const char* kIslandSettingsKey = "islandSettings";

struct NoticeClickServices {
  std::function<void()> present_main;                                // show, un-minimise, focus `main`
  std::function<void(const std::string& event, Json payload)> emit;  // to every window
  std::function<void(const std::string& url)> open_link;             // the checked external opener
  std::function<void(const std::string& session)> open_agent;        // the island's session
};

// Runs on the main loop's thread, as the notifier's activation handler.
void handle_notice_click(notifications::Notifier& notifier, const NoticeClickServices& services,
                         const std::string& identifier, const std::string& action);

}  // namespace zarp::notify
