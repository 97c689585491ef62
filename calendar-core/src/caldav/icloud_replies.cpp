/*
 * Reads iCloud's CalDAV replies into events, repeat rules, calendars and address indexes. The
 * event and calendar readers are strict: one entry they cannot read fails the whole reply. The
 * series, color and property lookups are lenient and leave out what they cannot use. Occurrences
 * of a series arrive without their rule, so icloud_series_hrefs finds the resources concerned,
 * icloud_parse_series reads the rules from a reply holding the masters, and icloud_apply_series
 * puts them on the events. The listings take a middle way and report whether they are complete.
 */
#include "zarp/calendar/caldav/icloud_replies.h"

#include <algorithm>

#include "zarp/calendar/caldav/caldav_replies.h"
#include "zarp/calendar/caldav/dav_xml.h"
#include "zarp/calendar/caldav/icloud_requests.h"
#include "zarp/calendar/ical/content_lines.h"
#include "zarp/calendar/ical/event_reader.h"
#include "zarp/calendar/ical/text_util.h"
#include "zarp/calendar/text/text_functions.h"

namespace zarp::calendar {

namespace {

// Gives no error of its own, so each caller can report the one that fits its request.
std::optional<XmlDocument> read_multistatus(std::string_view reply) {
  auto doc = read_xml(reply);
  if (!doc || !is_element(doc->root(), kDavNs, "multistatus")) return std::nullopt;
  return doc;
}

// The response's address: its first direct href, trimmed and resolved.
std::optional<std::string> response_address(pugi::xml_node response, std::string_view base) {
  pugi::xml_node href = first_child_named(response, kDavNs, "href");
  bool has_text = false;
  std::string text = href ? element_text(href, &has_text) : std::string();
  if (!href || !has_text) return std::nullopt;
  return caldav_resolve_href(base, trim_space(text));
}

// A direct status child with text must read 200.
bool response_status_ok(pugi::xml_node response) {
  pugi::xml_node status = first_child_named(response, kDavNs, "status");
  if (!status) return true;
  bool has_text = false;
  std::string text = element_text(status, &has_text);
  // Text of nothing but spaces still counts as text; it has no code and so is refused.
  return !has_text || status_code_word(text) == "200";
}

// The wanted line is 6 + 1 + 9 = 16 characters, so lines of other lengths drop out before the
// compare.
bool is_cancelled_line(std::string_view line) { return line.size() == 16 && ascii_iequals(line, "STATUS:CANCELLED"); }

}  // namespace

// Keyed by the master's eventId, the same key icloud_apply_series looks up. A master that cannot
// be parsed is left out, and a later master with the same id replaces an earlier one.
std::map<std::string, SeriesRepeat> ics_master_repeats(std::string_view text,
                                                       const std::optional<std::string>& floating_zone) {
  std::map<std::string, SeriesRepeat> out;
  std::string unfolded = ics_unfold_lines(text);
  const IcsZones zones = IcsZones::from_text(unfolded, floating_zone);
  for (std::string_view block : ics_vevent_blocks(unfolded)) {
    // A block with RECURRENCE-ID describes one occurrence, not the series, so its own content must
    // not stand in for the master's rule.
    if (find_property_line(block, "RECURRENCE-ID") || !block_has_recurrence(block)) continue;
    // Calendar id and title are left empty because the event is used only for its eventId and to
    // read the rule, and is then discarded.
    auto events = ics_events_parse("BEGIN:VEVENT" + std::string(block) + "END:VEVENT", "", "", zones);
    if (events.empty()) continue;
    out[events.front().eventId] = event_repeat_from_block(block, events.front());
  }
  return out;
}

// Expects occurrences already written out as single events and does no expansion, unlike
// caldav_events_from_report. A response with no event at all is also a failure here.
Result<std::vector<RemoteEvent>> icloud_parse_report(std::string_view reply, std::string_view calendar_id,
                                                     std::string_view calendar_title,
                                                     const std::optional<std::string>& floating_zone) {
  auto doc = read_multistatus(reply);
  if (!doc) return failure(errors::kIcloudBadReply);
  std::vector<RemoteEvent> events;
  for (pugi::xml_node response : children_named(doc->root(), kDavNs, "response")) {
    // The calendar id doubles as the collection's address.
    if (is_collection_own_response(response, calendar_id)) continue;
    if (!response_status_ok(response)) return failure(errors::kIcloudIncompleteEvents);
    auto properties = successful_properties(response);
    pugi::xml_node data = first_in(properties, kCaldavNs, "calendar-data");
    bool has_text = false;
    std::string calendar_data = data ? element_text(data, &has_text) : std::string();
    if (!data || !has_text) return failure(errors::kIcloudIncompleteEvents);
    std::string unfolded = ics_unfold_lines(calendar_data);
    // Unequal counts mean an event was cut off or nested, which splitting into blocks could
    // otherwise hide. Two begins and one end fail the report.
    size_t begins = count_occurrences(unfolded, "BEGIN:VEVENT");
    if (unfolded.find("BEGIN:VCALENDAR") == std::string::npos || unfolded.find("END:VCALENDAR") == std::string::npos ||
        begins == 0 || begins != count_occurrences(unfolded, "END:VEVENT"))
      return failure(errors::kIcloudIncompleteEvents);
    std::optional<std::string> etag;
    if (pugi::xml_node tag = first_in(properties, kDavNs, "getetag")) {
      bool tag_text = false;
      std::string value = element_text(tag, &tag_text);
      if (tag_text) etag = value;
    }
    const IcsZones zones = IcsZones::from_text(unfolded, floating_zone);
    for (std::string_view block : ics_vevent_blocks(unfolded)) {
      auto lines = text_lines(block);
      // Comes before the recurrence check, so a cancelled event that still has an RRULE is skipped
      // and does not fail the report.
      if (std::any_of(lines.begin(), lines.end(), is_cancelled_line)) continue;
      for (std::string_view line : lines) {
        std::string_view name = ics_line_name(line);
        // A rule left in the text stands for occurrences that are not listed, and returning only
        // this one event would lose the rest. RECURRENCE-ID is allowed, since it marks a
        // written-out occurrence.
        if (name == "RRULE" || name == "RDATE" || name == "EXDATE") return failure(errors::kIcloudIncompleteEvents);
      }
      auto event = ics_read_event(block, calendar_id, calendar_title, zones);
      if (!event) return failure(errors::kIcloudIncompleteEvents);
      event->etag = etag;
      events.push_back(std::move(*event));
    }
  }
  return events;
}

// Lists, once each and in reply order, the resources inside the calendar that hold an occurrence
// of a series. Nothing here fails: an unreadable reply gives an empty list and an unusable
// response is passed over.
std::vector<std::string> icloud_series_hrefs(std::string_view reply, std::string_view calendar) {
  std::vector<std::string> out;
  auto doc = read_xml(reply);
  if (!doc) return out;
  for (pugi::xml_node response : descendants_named(doc->root(), kDavNs, "response")) {
    auto address = response_address(response, calendar);
    if (!address) continue;
    pugi::xml_node data = first_descendant_named(response, kCaldavNs, "calendar-data");
    bool has_text = false;
    std::string text = data ? element_text(data, &has_text) : std::string();
    // The flag stays false when the element is missing too, so this one test covers both cases.
    if (!has_text) continue;
    std::string unfolded = ics_unfold_lines(text);
    auto lines = text_lines(unfolded);
    // Tested at the start of unfolded lines, so the same word inside a description does not count.
    bool overrides =
        std::any_of(lines.begin(), lines.end(), [](std::string_view l) { return l.starts_with("RECURRENCE-ID"); });
    if (overrides && icloud_href_in_calendar(calendar, *address) &&
        std::find(out.begin(), out.end(), *address) == out.end())
      out.push_back(*address);
  }
  return out;
}

// Reads the masters of all responses together. An empty map can mean an unreadable reply as well
// as no series, and icloud_apply_series treats both as an unknown rule.
std::map<std::string, SeriesRepeat> icloud_parse_series(std::string_view reply,
                                                        const std::optional<std::string>& floating_zone) {
  std::map<std::string, SeriesRepeat> out;
  auto doc = read_xml(reply);
  if (!doc) return out;
  for (pugi::xml_node property : successful_properties(doc->root())) {
    if (!is_element(property, kCaldavNs, "calendar-data")) continue;
    for (auto& [uid, series] : ics_master_repeats(element_text(property), floating_zone)) out[uid] = series;
  }
  return out;
}

// Events that are not part of a series are left untouched. The others get their rule from the map,
// or lose it if their series is missing.
void icloud_apply_series(std::vector<RemoteEvent>& events, const std::map<std::string, SeriesRepeat>& series) {
  for (auto& event : events) {
    if (!event.recurringEventId) continue;
    auto found = series.find(event.eventId);
    // With no master the rule is unknown, so any earlier value is cleared and the repeat is locked
    // against editing.
    if (found == series.end()) {
      event.repeat.reset();
      event.repeatReadOnly = true;
      continue;
    }
    event.repeat = found->second.repeat;
    // Editable only when a rule was read and the series has no excluded dates. A weekly rule with
    // one EXDATE is shown but stays read-only.
    event.repeatReadOnly = !found->second.repeat || found->second.has_exdate;
  }
}

// Searches the raw text and does not parse it, so it also works on a reply that is not well-formed
// XML. The price is that entities must be decoded by hand below.
std::optional<std::string> icloud_report_displayname(std::string_view reply) {
  size_t hit = ascii_lower(reply).find("displayname");
  if (hit == std::string::npos) return std::nullopt;
  // "displayname" is 11 characters, so the search for the end of the tag starts just after the
  // name. The position was found in the lowercased copy and fits the reply because ASCII lowering
  // keeps the length.
  size_t open = reply.find('>', hit + 11);
  if (open == std::string_view::npos) return std::nullopt;
  size_t close = reply.find('<', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view name = trim_space(reply.substr(open + 1, close - open - 1));
  if (name.empty()) return std::nullopt;
  std::string text = replace_all(name, "&amp;", "&");
  text = replace_all(text, "&lt;", "<");
  text = replace_all(text, "&gt;", ">");
  return replace_all(text, "&quot;", "\"");
}

// Maps each resource's resolved address to the trimmed value of one property. Responses without an
// address, a 200 status or a value are absent from the map, and a later response for the same
// address replaces an earlier one.
std::map<std::string, std::string> caldav_property_map(std::string_view reply, std::string_view base,
                                                       std::string_view ns, std::string_view local) {
  std::map<std::string, std::string> out;
  auto doc = read_xml(reply);
  if (!doc) return out;
  for (pugi::xml_node response : descendants_named(doc->root(), kDavNs, "response")) {
    pugi::xml_node href = first_child_named(response, kDavNs, "href");
    bool has_text = false;
    std::string href_text = href ? element_text(href, &has_text) : std::string();
    if (!href || !has_text) continue;
    for (pugi::xml_node prop : descendants_named(response, kDavNs, "prop")) {
      // The properties are walked by hand, not through successful_properties, because the property
      // is wanted only as a direct child of a 200 prop in this response.
      pugi::xml_node propstat = prop.parent();
      if (!is_element(propstat, kDavNs, "propstat")) continue;
      pugi::xml_node status = first_child_named(propstat, kDavNs, "status");
      if (!status || status_code_word(element_text(status)) != "200") continue;
      pugi::xml_node wanted = first_child_named(prop, ns, local);
      if (!wanted) continue;
      std::string value(trim_space(element_text(wanted)));
      if (!value.empty()) out[caldav_resolve_href(base, trim_space(href_text))] = value;
      // The first successful group holding the property settles it, even when its value is blank
      // and nothing was stored.
      break;
    }
  }
  return out;
}

std::map<std::string, std::string> icloud_calendar_colors(std::string_view reply, std::string_view base) {
  std::map<std::string, std::string> out;
  // Values that normalize_hex_color does not accept are left out, so a missing address means no
  // usable color.
  for (auto& [address, value] : caldav_property_map(reply, base, kIcalNs, "calendar-color"))
    if (auto color = normalize_hex_color(value)) out[address] = *color;
  return out;
}

// A response without a successful resourcetype fails the list, because it cannot be told whether a
// calendar was dropped. The general reader skips such a response.
Result<std::vector<RemoteCalendar>> icloud_parse_calendars(std::string_view reply, std::string_view home) {
  auto doc = read_multistatus(reply);
  if (!doc) return failure(errors::kIcloudIncompleteCalendars);
  std::vector<RemoteCalendar> calendars;
  // Trailing slashes are removed on both sides for the comparison only, so home is recognised with
  // or without one. The calendar's id keeps its original form.
  std::string home_trimmed(home);
  while (home_trimmed.ends_with('/')) home_trimmed.pop_back();
  for (pugi::xml_node response : children_named(doc->root(), kDavNs, "response")) {
    if (!response_status_ok(response)) return failure(errors::kIcloudIncompleteCalendars);
    auto properties = successful_properties(response);
    pugi::xml_node type = first_in(properties, kDavNs, "resourcetype");
    if (!type) return failure(errors::kIcloudIncompleteCalendars);
    if (!first_child_named(type, kCaldavNs, "calendar")) continue;
    pugi::xml_node href = first_child_named(response, kDavNs, "href");
    // A null href gives empty text, so the null check can wait until the next line.
    std::string href_text(trim_space(element_text(href)));
    if (!href || href_text.empty()) return failure(errors::kIcloudIncompleteCalendars);
    std::string address = caldav_resolve_href(home, href_text);
    // An href may be absolute and name a different host from home, so the test is on the host
    // being iCloud's and not on a shared origin.
    if (!is_icloud_host(address)) return failure(errors::kIcloudIncompleteCalendars);
    std::string address_trimmed = address;
    while (address_trimmed.ends_with('/')) address_trimmed.pop_back();
    // The home can appear in its own listing and is not offered as a calendar.
    if (address_trimmed == home_trimmed) continue;
    RemoteCalendar calendar;
    calendar.id = address;
    pugi::xml_node name = first_in(properties, kDavNs, "displayname");
    std::string title = name ? element_text(name) : std::string();
    // The fallback keeps the title from being empty, which the fuzz target checks.
    calendar.title = trim_space(title).empty() ? "iCloud" : title;
    if (pugi::xml_node color = first_in(properties, kIcalNs, "calendar-color"))
      calendar.color = normalize_hex_color(element_text(color));
    calendar.source = "iCloud";
    for (pugi::xml_node set : properties) {
      if (!is_element(set, kDavNs, "current-user-privilege-set")) continue;
      // Either privilege is enough, at any depth in the set. Names must match in full, so
      // "write-content" alone does not make the calendar writable.
      if (first_descendant_named(set, kDavNs, "write") || first_descendant_named(set, kDavNs, "all"))
        calendar.writable = true;
    }
    calendars.push_back(std::move(calendar));
  }
  // Calendars with equal titles keep the reply's order. The compare is by bytes, so "Work" sorts
  // before "home".
  std::stable_sort(calendars.begin(), calendars.end(),
                   [](const RemoteCalendar& a, const RemoteCalendar& b) { return a.title < b.title; });
  return calendars;
}

// Looser than caldav_property_href: any root is accepted, no status is checked, and an unreadable
// reply looks the same as a missing property.
std::optional<std::string> caldav_find_href_property(std::string_view reply, std::string_view ns,
                                                     std::string_view local) {
  auto doc = read_xml(reply);
  if (!doc) return std::nullopt;
  // The root is tested separately because first_descendant_named starts with the children.
  pugi::xml_node property =
      is_element(doc->root(), ns, local) ? doc->root() : first_descendant_named(doc->root(), ns, local);
  if (!property) return std::nullopt;
  std::string text(trim_space(element_text(first_child_named(property, kDavNs, "href"))));
  if (text.empty()) return std::nullopt;
  return text;
}

namespace {

// The steps both listings share. Calls `visit(address, response)` for each
// resource inside the calendar; fails on an address outside it.
template <typename Visit>
Result<bool> walk_listing(std::string_view reply, std::string_view calendar, std::string_view unreadable, Visit visit) {
  // Any well-formed XML passes, whatever its root. Without response elements the listing is empty
  // and complete.
  auto doc = read_xml(reply);
  if (!doc) return failure(unreadable);
  // Two degrees of trouble are kept apart. An entry that cannot be read clears this flag and the
  // walk goes on, so the rest is still usable; an address outside the calendar ends the walk with
  // a failure.
  bool complete = true;
  for (pugi::xml_node response : descendants_named(doc->root(), kDavNs, "response")) {
    auto address = response_address(response, calendar);
    if (!address) {
      complete = false;
      continue;
    }
    // The collection is not one of its own resources, so it never reaches visit; only an error in
    // its statuses counts.
    if (caldav_same_collection(*address, calendar)) {
      if (!collection_response_in_order(response)) complete = false;
      continue;
    }
    if (!icloud_href_in_calendar(calendar, *address)) return failure(errors::kIcloudOtherCalendar);
    if (!visit(*address, response)) complete = false;
  }
  return complete;
}

}  // namespace

// Every address is recorded before its data is read, so addresses can hold resources that by_uid
// lacks. A false from the visitor marks the index incomplete without stopping the walk.
Result<IcloudUidIndex> icloud_uid_index(std::string_view reply, std::string_view calendar) {
  IcloudUidIndex index;
  bool complete = ZARP_TRY(walk_listing(
      reply, calendar, errors::kIcloudIndexUnreadable, [&](const std::string& address, pugi::xml_node response) {
        index.addresses.insert(address);
        pugi::xml_node data = first_in(successful_properties(response), kCaldavNs, "calendar-data");
        bool has_text = false;
        std::string text = data ? element_text(data, &has_text) : std::string();
        if (!has_text) return false;
        // A resource without an event, such as a task, has nothing to index and does not make the
        // index incomplete.
        if (text.find("BEGIN:VEVENT") == std::string::npos) return true;
        auto uid = ics_first_uid(text);
        if (!uid) return false;
        // If two resources share a UID, the later one in the reply is kept.
        index.by_uid[*uid] = address;
        return true;
      }));
  index.complete = complete;
  return index;
}

// Needs no calendar data, so only a response without an address or an error on the collection
// itself can make it incomplete.
Result<IcloudListing> icloud_href_listing(std::string_view reply, std::string_view calendar) {
  IcloudListing listing;
  bool complete = ZARP_TRY(
      walk_listing(reply, calendar, errors::kIcloudListingUnreadable, [&](const std::string& address, pugi::xml_node) {
        listing.addresses.push_back(address);
        return true;
      }));
  listing.complete = complete;
  return listing;
}

// A miss proves absence only when the index is complete. For an unknown key, a complete index
// gives an empty optional and an incomplete one gives an error; a hit is returned in both cases.
Result<std::optional<std::string>> icloud_index_lookup(const std::map<std::string, std::string>& index, bool complete,
                                                       std::string_view key) {
  auto found = index.find(std::string(key));
  if (found != index.end()) return std::optional<std::string>{found->second};
  if (!complete) return failure(errors::kIcloudIndexIncomplete);
  return std::optional<std::string>{};
}

}  // namespace zarp::calendar
