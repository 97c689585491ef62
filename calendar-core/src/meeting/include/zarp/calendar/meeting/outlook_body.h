// Plain text of Outlook (Microsoft Graph) event bodies, and writing a new
// description around the meeting block that Outlook put into an HTML body.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/calendar/meeting/meeting_block.h"

namespace zarp::calendar {

// `isOnlineMeeting` is true, `onlineMeeting` is present and not null, or
// `onlineMeetingUrl` is a text. Not an object: false.
bool outlook_is_online_meeting(const Json& event);

// `body.content` when `body.contentType` is "html" (any ASCII case).
std::optional<std::string> outlook_html_body(const Json& event);

// A simple conversion of any HTML body: tags dropped, line breaks for br and
// the ends of p, div and li, six common entities decoded, ends trimmed.
std::string html_to_plain_text(std::string_view html);

// The plain text of an online meeting's HTML body without its meeting block;
// nothing when the event is no online meeting, has no HTML body or the block
// cannot be located (callers fall back to html_to_plain_text).
std::optional<std::string> outlook_meeting_body_text(const Json& event);

// The HTML body with the user's part replaced by `description` (escaped, line
// breaks as <br>) while head, styles, comments, the meeting block and the
// elements enclosing it stay byte for byte.
std::string outlook_meeting_body_html(std::string_view html, const MeetingBlock& block, std::string_view description);

}  // namespace zarp::calendar
