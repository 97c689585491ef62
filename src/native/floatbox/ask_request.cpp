/*
 * Reads a float box question from JSON and holds two text helpers that the prompt building shares.
 * Each record type has a constexpr table pairing a JSON member name with its presence rule and a
 * reader for one field, and records::read_record is handed that table. The ask table nests the
 * others: history, image and window go through turn_from_json, image_from_json and
 * window_from_json.
 */
#include <array>

#include "zarp/base/record_members.h"
#include "zarp/base/utf8.h"
#include "zarp/floatbox/ask_request.h"

namespace zarp::floatbox {

namespace {

using records::Member;
using records::Presence;
using records::read_field;
using records::read_nullable_with;
using records::read_with;

constexpr std::array<Member<Turn>, 2> kTurnMembers{{
    {"role", Presence::required, &read_field<&Turn::role>},
    {"text", Presence::required, &read_field<&Turn::text>},
}};

Result<Turn> turn_from_json(const Json& value) { return records::read_record(value, "Turn", kTurnMembers); }

constexpr std::array<Member<WindowContext>, 3> kWindowMembers{{
    {"app", Presence::optional, &read_field<&WindowContext::app>},
    {"title", Presence::optional, &read_field<&WindowContext::title>},
    {"text", Presence::optional, &read_field<&WindowContext::text>},
}};

Result<WindowContext> window_from_json(const Json& value) {
  return records::read_record(value, "WindowContext", kWindowMembers);
}

constexpr std::array<Member<PromptImage>, 2> kImageMembers{{
    {"mimeType", Presence::required, &read_field<&PromptImage::mime_type>},
    {"data", Presence::required, &read_field<&PromptImage::data>},
}};

Result<PromptImage> image_from_json(const Json& value) {
  return records::read_record(value, "PromptImage", kImageMembers);
}

// The array size is written by hand, so a new row needs the count raised too. The JSON name need
// not equal the field name, as imageKind and image_kind show.
constexpr std::array<Member<AskRequest>, 13> kAskMembers{{
    {"id", Presence::required, &read_field<&AskRequest::id>},
    {"agent", Presence::required, &read_field<&AskRequest::agent>},
    {"prompt", Presence::required, &read_field<&AskRequest::prompt>},
    {"mode", Presence::optional, &read_field<&AskRequest::mode>},
    {"now", Presence::optional, &read_field<&AskRequest::now>},
    {"history", Presence::optional, &read_with<&AskRequest::history, &records::read_list<Turn, &turn_from_json>>},
    {"image", Presence::optional, &read_nullable_with<&AskRequest::image, &image_from_json>},
    {"imageKind", Presence::optional, &read_field<&AskRequest::image_kind>},
    {"frames", Presence::optional, &read_field<&AskRequest::frames>},
    {"ocr", Presence::optional, &read_field<&AskRequest::ocr>},
    {"window", Presence::optional, &read_nullable_with<&AskRequest::window, &window_from_json>},
    {"selection", Presence::optional, &read_field<&AskRequest::selection>},
    {"locale", Presence::optional, &read_field<&AskRequest::locale>},
}};

}  // namespace

Result<AskRequest> ask_request_from_json(const Json& value) {
  return records::read_record(value, "AskRequest", kAskMembers);
}

// A plain lower-case prefix test: "en", "en-US" and "eng" pass, while "EN", "e" and an empty
// locale do not.
bool english_locale(std::string_view locale) { return locale.size() >= 2 && locale.substr(0, 2) == "en"; }

// Count and cut are both in Unicode scalars, not bytes, so a multi-byte character is never split.
// A text of exactly the limit comes back whole; 4001 scalars with limit 4000 become 4000 plus the
// ellipsis.
std::string cut_with_ellipsis(std::string_view text, std::size_t limit) {
  if (scalar_count(text) <= limit) return std::string(text);
  return first_scalars(text, limit) + "…";
}

}  // namespace zarp::floatbox
