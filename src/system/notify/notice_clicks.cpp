/*
 * Routes a click by what the notice carries: an agent session first, then the join button, then
 * the settings key, then a calendar event. The first match ends the handling, and a service left
 * unset is skipped.
 */
#include "zarp/notify/notice_clicks.h"

#include "zarp/calendar/meeting/meeting_link.h"
#include "zarp/notify/scheduled_notice.h"
#include "zarp/tray/records.h"

namespace zarp::notify {

namespace {

// The event a reminder carries, when it reads as one.
std::optional<tray::TrayEvent> carried_event(notifications::Notifier& notifier, const std::string& identifier) {
  auto text = notifier.user_info_string(identifier, "event");
  if (!text || text->empty()) return std::nullopt;
  auto value = parse_json(*text);
  if (!value.ok()) return std::nullopt;
  auto event = tray::tray_event_from_json(value.value());
  if (!event.ok()) return std::nullopt;
  return std::move(event).value();
}

}  // namespace

void handle_notice_click(notifications::Notifier& notifier, const NoticeClickServices& services,
                         const std::string& identifier, const std::string& action) {
  if (auto session = notifier.user_info_string(identifier, "agentSession")) {
    if (!session->empty() && services.open_agent) services.open_agent(*session);
    return;
  }
  // Handled before present_main, so joining a meeting does not bring the main window forward.
  if (action == kJoinMeetAction) {
    auto text = notifier.user_info_string(identifier, "link");
    if (!text) return;
    // Only a meeting address leaves the program, whatever the notice holds.
    if (auto link = calendar::find_meeting_link(*text); link && services.open_link) services.open_link(*link);
    return;
  }
  if (services.present_main) services.present_main();
  // The key's presence alone decides; its value is not looked at.
  if (notifier.user_info_string(identifier, kIslandSettingsKey)) {
    if (services.emit) services.emit(kIslandSettingsEvent, nullptr);
    return;
  }
  auto event = carried_event(notifier, identifier);
  // Without a readable event the click has just brought the main window forward.
  if (!event || !services.emit) return;
  services.emit(event->local ? kTrayEditEvent : kTrayOpenEvent, tray::tray_event_write(*event));
}

}  // namespace zarp::notify
