/*
 * Builds the Graph addresses for calendars, events, time windows and marker lookups, and turns a
 * stored event address back into its two ids. Ids go through segment() before they enter a path,
 * and a failure there is returned to the caller. Window and lookup addresses end in
 * outlook_restore_id_filter, which asks Graph to return the marker properties along with the
 * events. Reading runs the other way: outlook_validate_url first, then a split on slashes, then
 * decoding.
 */
#include "zarp/calendar/outlook/graph_address.h"

#include "zarp/base/encoding.h"

#include "zarp/calendar/outlook/graph_event.h"
#include "zarp/calendar/outlook/graph_settings.h"
#include "zarp/calendar/text/path_segment.h"

namespace zarp::calendar {
namespace {

// The lead byte gives n, the number of continuation bytes, and each of those adds six bits to cp.
// For C3 A9, n is 1 and cp goes from 3 to 3 * 64 + 0x29 = 0xE9.
bool valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte sits at i + n, so that index must exist before the loop reads it.
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values above 0x10FFFF are refused: C0 80 has the right bit
    // pattern but decodes to 0, which belongs in one byte.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

std::string marker_equals(std::string_view marker) { return "id eq '" + outlook_marker_id(marker) + "'"; }

Result<std::string> segment(std::string_view id) {
  std::optional<std::string> encoded = id_path_segment(id);
  if (!encoded) return fail(std::string(errors::kOutlookBadId));
  return std::move(*encoded);
}

std::string calendar_address(std::string_view encoded_calendar) {
  return std::string(kGraphBaseUrl) + "/me/calendars/" + std::string(encoded_calendar);
}

}  // namespace

std::string graph_percent_encode(std::string_view text) { return percent_encode_unreserved(text); }

Result<std::string> outlook_url(std::string_view calendar_id) {
  return calendar_address(ZARP_TRY(segment(calendar_id))) + "/events";
}

Result<std::string> outlook_event_url(std::string_view calendar_id, std::string_view event_id) {
  std::string events = ZARP_TRY(outlook_url(calendar_id));
  return events + "/" + ZARP_TRY(segment(event_id));
}

Result<std::string> outlook_calendar_view_url(std::string_view calendar_id, std::string_view start,
                                              std::string_view end) {
  std::string view = calendar_address(ZARP_TRY(segment(calendar_id))) +
                     "/calendarView?startDateTime=" + graph_percent_encode(start) +
                     "&endDateTime=" + graph_percent_encode(end);
  return outlook_restore_id_filter(view);
}

Result<std::string> outlook_marker_lookup_url(std::string_view calendar_id, std::string_view marker,
                                              std::string_view value) {
  std::string quoted;
  // OData writes a quote inside a string literal twice, so it's becomes it''s; a single one would
  // end the literal early. The doubling is part of the filter text, so it comes before
  // percent-encoding.
  for (char c : value) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  std::string filter = "singleValueExtendedProperties/Any(ep: ep/id eq '" + outlook_marker_id(marker) +
                       "' and ep/value eq '" + quoted + "')";
  std::string events = ZARP_TRY(outlook_url(calendar_id));
  return outlook_restore_id_filter(events + "?$filter=" + graph_percent_encode(filter));
}

std::string outlook_restore_id_filter(std::string_view address) {
  std::string expand = "singleValueExtendedProperties($filter=";
  for (size_t i = 0; i < std::size(kOutlookMarkers); ++i) {
    if (i > 0) expand += " or ";
    expand += marker_equals(kOutlookMarkers[i]);
  }
  expand += ")";
  std::string out(address);
  // The calendar view and marker lookup addresses already have a query and need "&"; a bare event
  // address needs "?".
  out += address.find('?') == std::string_view::npos ? "?" : "&";
  out += "$expand=" + graph_percent_encode(expand);
  return out;
}

Result<std::optional<Json>> outlook_single_match(const std::vector<Json>& events) {
  // Two events with one marker value leave no way to tell which is meant, so this is an error and
  // not a pick of the first.
  if (events.size() > 1) return fail(std::string(errors::kOutlookMarkerConflict));
  if (events.empty()) return std::optional<Json>();
  return std::optional<Json>(events.front());
}

Result<Url> outlook_validate_url(std::string_view text) {
  auto url = parse_url(text);
  if (!url) return fail(std::string(errors::kOutlookBadUrl));
  std::string path = url->pathname();
  // The slash in the prefix test matters: without it "/v1.0/messages" would pass as a path under
  // "/v1.0/me".
  bool trusted = url->scheme == "https" && url->host == kGraphHost && !url->port && url->username.empty() &&
                 url->password.empty() && (path == "/v1.0/me" || path.starts_with("/v1.0/me/"));
  if (!trusted) return fail(std::string(errors::kOutlookUntrustedUrl));
  return std::move(*url);
}

Result<std::pair<std::string, std::string>> outlook_resource_from_record(std::string_view text) {
  auto url = ZARP_TRY(outlook_validate_url(text));
  // "/v1.0/me/calendars/C/events/E" splits into "", v1.0, me, calendars, C, events, E.
  std::string path = url.pathname();
  // Splitting happens before decoding, so an encoded slash (%2F) inside an id stays in its piece.
  // A trailing slash adds an eighth, empty piece and fails the count below.
  std::vector<std::string_view> pieces;
  std::string_view rest = path;
  while (true) {
    size_t slash = rest.find('/');
    pieces.push_back(rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (pieces.size() != 7 || pieces[3] != "calendars" || pieces[5] != "events")
    return fail(std::string(errors::kOutlookBadRecord));
  std::string calendar = percent_decode(pieces[4]);
  std::string event = percent_decode(pieces[6]);
  // Percent-decoding can produce any byte, for example 0xFF from %FF, so the text is checked only
  // after it.
  if (!valid_utf8(calendar) || !valid_utf8(event)) return fail(std::string(errors::kOutlookBadId));
  return std::pair{std::move(calendar), std::move(event)};
}

}  // namespace zarp::calendar
