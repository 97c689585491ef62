// Online-meeting addresses in free text, and Teams join links.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "zarp/calendar/text/url.h"

namespace zarp::calendar {

// The whole text is an https address without credentials on a meeting host
// (the configured exact hosts, or a sub-domain of the configured suffixes).
bool is_meeting_url(std::string_view text);

// The first meeting address inside the text: each "https://" starts a
// candidate that runs to white space or one of `"`, `)`, `<`, `>`, `]`, with
// trailing ".", "," and ";" removed.
std::optional<std::string> find_meeting_link(std::string_view text);

// The first meeting address of `first`, else of `second`.
std::optional<std::string> meeting_link_in_texts(const std::optional<std::string>& first,
                                                 const std::optional<std::string>& second);

// The text as a Teams join link: https, no credentials, and the meeting path
// of the work-account ("/l/meetup-join/" or "/meet/") or personal-account
// ("/meet/") host.
std::optional<Url> teams_meeting_link(std::string_view text);

}  // namespace zarp::calendar
