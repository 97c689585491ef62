/*
 * Reads reminder records from JSON, checks their sizes and turns a record into the notice the
 * desktop shows. Reading checks shape and types, while the limits are a separate step that the
 * caller runs on the finished list. A record's key becomes the desktop identifier, and its event
 * travels along as JSON for a later click.
 */
#include "zarp/notify/scheduled_notice.h"

#include <cctype>

#include "zarp/base/crypto.h"
#include "zarp/base/json_read.h"
#include "zarp/base/utf8.h"
#include "zarp/calendar/meeting/meeting_link.h"

namespace zarp::notify {

namespace {

// The order is that of the array form and of the indexes used below. The first four are required;
// "event" must stay last because the check for missing members stops before it.
constexpr const char* kMembers[] = {"key", "title", "body", "at", "event"};

// An absent member and a JSON null both mean no event, but a malformed event fails the whole
// notice.
Result<std::optional<tray::TrayEvent>> optional_event(const Json* value) {
  if (value == nullptr || value->is_null()) return std::optional<tray::TrayEvent>();
  tray::TrayEvent event = ZARP_TRY(tray::tray_event_from_json(*value));
  return std::optional<tray::TrayEvent>(std::move(event));
}

}  // namespace

Result<ScheduledNotice> scheduled_notice_from_json(const Json& value) {
  const Json* members[5] = {};
  if (value.is_array()) {
    // The array form has no optional tail: a notice without an event must still give null as its
    // fifth value.
    if (value.size() != 5) return fail(invalid_length_text(value.size(), "struct ScheduledNotice with 5 elements"));
    for (std::size_t i = 0; i < 5; ++i) members[i] = &value[i];
  } else if (value.is_object()) {
    for (std::size_t i = 0; i < 5; ++i) {
      auto it = value.find(kMembers[i]);
      // Points into value, without a copy. Members with other names are never looked up and so are
      // ignored.
      if (it != value.end()) members[i] = &*it;
    }
  } else {
    return fail(invalid_type_text(value, "struct ScheduledNotice"));
  }
  for (std::size_t i = 0; i < 4; ++i)
    if (members[i] == nullptr) return fail(missing_field_text(kMembers[i]));
  ScheduledNotice notice;
  notice.key = ZARP_TRY(json_as<std::string>(*members[0]));
  notice.title = ZARP_TRY(json_as<std::string>(*members[1]));
  notice.body = ZARP_TRY(json_as<std::string>(*members[2]));
  notice.at = ZARP_TRY(json_as<std::int64_t>(*members[3]));
  notice.event = ZARP_TRY(optional_event(members[4]));
  return notice;
}

Result<std::vector<ScheduledNotice>> scheduled_notices_from_json(const Json& value) {
  if (!value.is_array()) return fail(invalid_type_text(value, "a sequence"));
  std::vector<ScheduledNotice> notices;
  // The first bad item fails the whole list; no partial list is returned.
  for (const auto& item : value) notices.push_back(ZARP_TRY(scheduled_notice_from_json(item)));
  return notices;
}

Status check_notice_limits(const std::vector<ScheduledNotice>& notices, const std::optional<std::string>& meet_label) {
  // The limits themselves are still accepted. Key, title and body count bytes, but the label
  // counts Unicode scalars, so 80 three-byte characters count as 80 and not 240.
  if (notices.size() > kMaxNotices) return fail(texts::kTooLarge);
  for (const auto& n : notices)
    if (n.key.size() > kMaxKeyBytes || n.title.size() > kMaxTitleBytes || n.body.size() > kMaxBodyBytes)
      return fail(texts::kTooLarge);
  if (meet_label && scalar_count(*meet_label) > kMaxLabelScalars) return fail(texts::kTooLarge);
  return ok();
}

// Hashing gives one length for any key, 9 + 64 = 73 characters, and the same key gives the same
// identifier, which lets a moved reminder take the place of the shown one.
std::string notice_identifier(const std::string& key) { return "calendar-" + sha256_hex(key); }

notifications::Notice desktop_notice(const ScheduledNotice& notice, const std::string& meet_label) {
  std::optional<std::string> link;
  // The event's link may be free text around a meeting address. When no meeting is found, link
  // stays empty and no join button is added below.
  if (notice.event && notice.event->link) link = calendar::find_meeting_link(*notice.event->link);
  notifications::Notice out;
  out.identifier = notice_identifier(notice.key);
  out.title = notice.title;
  out.body = notice.body;
  out.sound = true;
  out.user_info = {{"link", link.value_or("")},
                   {"event", notice.event ? dump_json(tray::tray_event_write(*notice.event)) : std::string()}};
  if (link) out.actions.push_back({kJoinMeetAction, meet_label});
  return out;
}

// The loop variable is unsigned because std::isspace is undefined for negative values, which the
// bytes of non-ASCII text can be in a plain char.
bool has_visible_text(const std::string& text) {
  // Unicode white space beyond ASCII is rare in labels; a label of only such
  // characters is still shown as given.
  for (unsigned char c : text)
    if (!std::isspace(c)) return true;
  return false;
}

}  // namespace zarp::notify
