/*
 * Turns WebDAV replies from a general CalDAV server into calendars, events and discovery steps,
 * and checks the addresses and login used to reach it. The reply readers first pass through one
 * multistatus check and then take properties only from propstat groups that reported 200.
 * Discovery starts with caldav_discover_step; when that gives a principal, the principal's own
 * reply goes to caldav_home_from_principal, and the resulting home is what gets listed. Addresses
 * taken during discovery and listing must stay on the configured server's origin. An unreadable
 * event fails the whole report, so a partial list is not passed off as a full one.
 */
#include "zarp/calendar/caldav/caldav_replies.h"

#include <algorithm>

#include "zarp/calendar/caldav/icloud_requests.h"
#include "zarp/calendar/ical/content_lines.h"
#include "zarp/calendar/ical/event_reader.h"
#include "zarp/calendar/ical/text_util.h"
#include "zarp/calendar/recurrence/expand.h"
#include "zarp/calendar/recurrence/rrule_lines.h"

namespace zarp::calendar {

namespace {

// Compares whole lines without regard to ASCII case, so a STATUS line that carries parameters does
// not match.
bool is_cancelled_block(std::string_view block) {
  for (std::string_view line : text_lines(block))
    if (ascii_iequals(line, "STATUS:CANCELLED")) return true;
  return false;
}

}  // namespace

// Broken XML and a root of another name or namespace give the same error. pugixml nodes are only
// handles into the document, so a caller must hold on to the returned XmlDocument while it uses
// them.
Result<XmlDocument> caldav_parse_multistatus(std::string_view reply) {
  auto doc = read_xml(reply);
  if (!doc || !is_element(doc->root(), kDavNs, "multistatus")) return failure(errors::kCaldavNotMultistatus);
  return *doc;
}

// There are three outcomes: failure for a reply that is not a multistatus, an empty optional when
// the property or its href text is absent, and otherwise the href as the server wrote it. Callers
// still have to resolve it.
Result<std::optional<std::string>> caldav_property_href(std::string_view reply, std::string_view ns,
                                                        std::string_view local) {
  XmlDocument doc = ZARP_TRY(caldav_parse_multistatus(reply));
  // Starting from the root gathers properties across all responses, so the first match in document
  // order wins.
  pugi::xml_node property = first_in(successful_properties(doc.root()), ns, local);
  if (!property) return std::optional<std::string>{};
  pugi::xml_node href = first_child_named(property, kDavNs, "href");
  std::string text(trim_space(element_text(href)));
  if (!href || text.empty()) return std::optional<std::string>{};
  return std::optional<std::string>{text};
}

// True only when the entry can be skipped without losing anything. An entry for the collection
// that reports an error gives false here, and the caller's own checks then decide about it.
bool is_collection_own_response(pugi::xml_node response, std::string_view collection) {
  pugi::xml_node href = first_child_named(response, kDavNs, "href");
  bool has_text = false;
  std::string text = href ? element_text(href, &has_text) : std::string();
  if (!href || !has_text) return false;
  if (!caldav_same_collection(caldav_resolve_href(collection, trim_space(text)), collection)) return false;
  // An entry that carries calendar data has to be read as events, even under the collection's own
  // address.
  if (first_in(successful_properties(response), kCaldavNs, "calendar-data")) return false;
  return collection_response_in_order(response);
}

Result<std::vector<RemoteEvent>> caldav_events_from_report(std::string_view reply, const CaldavCalendarRef& calendar,
                                                           const CaldavWindow& window,
                                                           const std::optional<std::string>& floating_zone) {
  XmlDocument doc = ZARP_TRY(caldav_parse_multistatus(reply));
  std::vector<RemoteEvent> result;
  for (pugi::xml_node response : children_named(doc.root(), kDavNs, "response")) {
    // Some servers list the calendar itself, without calendar data.
    if (is_collection_own_response(response, calendar.id)) continue;
    // This is the status directly under the response, not one inside a propstat. It may be absent
    // or empty, but "HTTP/1.1 404 Not Found" yields "404" and fails the report.
    if (pugi::xml_node status = first_child_named(response, kDavNs, "status")) {
      bool has_text = false;
      std::string text = element_text(status, &has_text);
      if (has_text && !text.empty() && status_code_word(text) != "200") return failure(errors::kCaldavIncompleteEvents);
    }
    auto properties = successful_properties(response);
    pugi::xml_node data = first_in(properties, kCaldavNs, "calendar-data");
    bool has_text = false;
    std::string calendar_data = data ? element_text(data, &has_text) : std::string();
    if (!data || !has_text) return failure(errors::kCaldavIncompleteEvents);
    // Unfolding comes first because a folded line could split a marker or property name. The
    // blocks below are views into this string, so it must outlive them.
    std::string unfolded = ics_unfold_lines(calendar_data);
    if (unfolded.find("BEGIN:VCALENDAR") == std::string::npos || unfolded.find("END:VCALENDAR") == std::string::npos)
      return failure(errors::kCaldavIncompleteEvents);
    std::optional<std::string> etag;
    if (pugi::xml_node tag = first_in(properties, kDavNs, "getetag")) {
      bool tag_text = false;
      std::string value = element_text(tag, &tag_text);
      if (tag_text) etag = value;
    }
    std::vector<std::string_view> blocks;
    auto pieces = split_on(unfolded, "BEGIN:VEVENT");
    // Piece 0 is the text before the first event, so two events give three pieces and the loop
    // reads pieces 1 and 2. With no event there is one piece and the response adds nothing.
    for (size_t i = 1; i < pieces.size(); ++i) {
      size_t end = pieces[i].find("END:VEVENT");
      if (end == std::string_view::npos) return failure(errors::kCaldavIncompleteEvents);
      blocks.push_back(pieces[i].substr(0, end));
    }
    std::vector<RemoteEvent> events;
    // One recurring block sends the whole calendar text through expansion, limited to the window.
    // Without recurrence the events are taken as the server sent them and the window is not
    // applied.
    if (std::any_of(blocks.begin(), blocks.end(), [](std::string_view b) { return block_has_recurrence(b); })) {
      events = ZARP_TRY(
          expand_ics_events(unfolded, window.start, window.end, calendar.id, calendar.title, "caldav", floating_zone));
    } else {
      // Zones are built from the full text because VTIMEZONE definitions sit outside the VEVENT
      // blocks.
      const IcsZones zones = IcsZones::from_text(unfolded, floating_zone);
      for (std::string_view block : blocks) {
        if (is_cancelled_block(block)) continue;
        auto read =
            ics_events_parse("BEGIN:VEVENT" + std::string(block) + "END:VEVENT", calendar.id, calendar.title, zones);
        // The markers cut off by the split were put back for the parser, so each block must give
        // exactly one event; anything else fails the report.
        if (read.size() != 1) return failure(errors::kCaldavIncompleteEvents);
        RemoteEvent event = std::move(read.front());
        // The parser takes no provider name and its ids can hold "icloud:", which is 7 characters,
        // so "icloud:abc" becomes "caldav:abc". Only the first occurrence is replaced. The
        // expansion branch passes "caldav" itself.
        if (event.id.starts_with("icloud:")) event.id.replace(0, 7, "caldav:");
        else if (size_t at = event.id.find("icloud:"); at != std::string::npos) event.id.replace(at, 7, "caldav:");
        events.push_back(std::move(event));
      }
    }
    // Both branches meet here. All events of one response share its etag, and Zarp ids the readers
    // may have set are dropped.
    for (auto& event : events) {
      event.provider = "caldav";
      event.color = calendar.color;
      event.etag = etag;
      event.zarpTaskId.reset();
      event.zarpBlockId.reset();
      result.push_back(std::move(event));
    }
  }
  return result;
}

// Also applied to addresses the server hands back, through caldav_resolve_server_href, so a login,
// query or fragment is refused there too.
Result<Url> caldav_server_url(std::string_view text) {
  auto url = parse_url(trim_space(text));
  if (!url || url->scheme != "https" || !url->host || url->host->empty() || !url->username.empty() ||
      !url->password.empty() || url->query || url->fragment)
    return failure(errors::kCaldavNeedHttps);
  return *url;
}

// HTTP Basic ends the user name at the first colon, so a name containing one could not be sent
// correctly. The name is trimmed, while the password is kept exact because its spaces may count.
// The limits are in bytes and inclusive.
Result<std::string> caldav_check_login(std::string_view user, std::string_view password) {
  std::string_view name = trim_space(user);
  if (name.empty() || name.find(':') != std::string_view::npos || name.size() > 512 || password.empty() ||
      password.size() > 4096)
    return failure(errors::kCaldavBadLogin);
  return std::string(name);
}

// The two addresses have different jobs: base is what a relative href is joined to, and server
// fixes the allowed origin.
Result<Url> caldav_resolve_server_href(std::string_view server, std::string_view base, std::string_view href) {
  Url server_url = ZARP_TRY(caldav_server_url(server));
  auto base_url = parse_url(base);
  if (!base_url) return failure(errors::kCaldavBadAddress);
  auto joined = parse_url(href, &*base_url);
  if (!joined) return failure(errors::kCaldavBadAddress);
  // An absolute href replaces the scheme and host of base, so the joined address is checked again
  // from the start.
  Url checked = ZARP_TRY(caldav_server_url(joined->href()));
  if (!same_origin(checked, server_url)) return failure(errors::kCaldavOtherServer);
  return checked;
}

// Resources that are not calendars are skipped, but a calendar without a usable address fails the
// whole list.
Result<std::vector<RemoteCalendar>> caldav_calendar_list(std::string_view reply, std::string_view server,
                                                         std::string_view asked) {
  XmlDocument doc = ZARP_TRY(caldav_parse_multistatus(reply));
  std::vector<RemoteCalendar> calendars;
  for (pugi::xml_node response : children_named(doc.root(), kDavNs, "response")) {
    auto properties = successful_properties(response);
    bool is_calendar = std::any_of(properties.begin(), properties.end(), [](pugi::xml_node p) {
      return is_element(p, kDavNs, "resourcetype") && first_child_named(p, kCaldavNs, "calendar");
    });
    if (!is_calendar) continue;
    // The filter applies only when the server reports the property; a calendar without it is kept.
    if (pugi::xml_node set = first_in(properties, kCaldavNs, "supported-calendar-component-set")) {
      bool has_events = false;
      for (pugi::xml_node comp : children_named(set, kCaldavNs, "comp"))
        for (pugi::xml_attribute a : comp.attributes()) {
          std::string_view name = a.name();
          // pugixml leaves prefixes in attribute names, so "C:name" is cut to "name" before the
          // compare.
          if (name.substr(name.find(':') == std::string_view::npos ? 0 : name.find(':') + 1) == "name" &&
              std::string_view(a.value()) == "VEVENT")
            has_events = true;
        }
      if (!has_events) continue;
    }
    pugi::xml_node href = first_child_named(response, kDavNs, "href");
    bool has_text = false;
    std::string href_text = href ? element_text(href, &has_text) : std::string();
    if (!href || !has_text) return failure(errors::kCaldavBadAddress);
    Url address = ZARP_TRY(caldav_resolve_server_href(server, asked, trim_space(href_text)));
    RemoteCalendar calendar;
    calendar.id = address.href();
    pugi::xml_node name = first_in(properties, kDavNs, "displayname");
    std::string title = name ? element_text(name) : std::string();
    calendar.title = trim_space(title).empty() ? "CalDAV" : title;
    if (pugi::xml_node color = first_in(properties, kIcalNs, "calendar-color")) {
      std::string_view value = trim_space(element_text(color));
      while (!value.empty() && value.front() == '#') value.remove_prefix(1);
      // "#FF0000FF" loses its "#", passes as eight hex digits and is cut to "#FF0000". A short
      // form such as "#F00" has only three digits and sets no color.
      bool hex = value.size() >= 6 && std::all_of(value.begin(), value.end(), [](char c) {
                   return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                 });
      if (hex) calendar.color = "#" + std::string(value.substr(0, 6));
    }
    calendar.source = "CalDAV";
    // When an address is listed twice, the first entry stays.
    if (std::none_of(calendars.begin(), calendars.end(), [&](const RemoteCalendar& c) { return c.id == calendar.id; }))
      calendars.push_back(std::move(calendar));
  }
  std::stable_sort(calendars.begin(), calendars.end(),
                   [](const RemoteCalendar& a, const RemoteCalendar& b) { return a.title < b.title; });
  return calendars;
}

// The order matters: calendars found in this very reply win, then a calendar home, then a
// principal. If none is present the server address itself is tried as the home, with the last
// field false because no calendars were seen there.
Result<CaldavDiscovery> caldav_discover_step(std::string_view server, std::string_view reply) {
  auto calendars = ZARP_TRY(caldav_calendar_list(reply, server, server));
  if (!calendars.empty()) return CaldavDiscovery{CaldavDiscovery::Kind::calendar_home, std::string(server), true};
  if (auto home = ZARP_TRY(caldav_property_href(reply, kCaldavNs, "calendar-home-set"))) {
    Url url = ZARP_TRY(caldav_resolve_server_href(server, server, *home));
    return CaldavDiscovery{CaldavDiscovery::Kind::calendar_home, url.href(), false};
  }
  if (auto principal = ZARP_TRY(caldav_property_href(reply, kDavNs, "current-user-principal"))) {
    Url url = ZARP_TRY(caldav_resolve_server_href(server, server, *principal));
    return CaldavDiscovery{CaldavDiscovery::Kind::principal, url.href(), false};
  }
  return CaldavDiscovery{CaldavDiscovery::Kind::calendar_home, std::string(server), false};
}

Result<std::string> caldav_home_from_principal(std::string_view server, std::string_view principal,
                                               std::string_view reply) {
  if (auto home = ZARP_TRY(caldav_property_href(reply, kCaldavNs, "calendar-home-set"))) {
    // A relative href belongs to the principal's address, since that is where this reply came
    // from.
    Url url = ZARP_TRY(caldav_resolve_server_href(server, principal, *home));
    return url.href();
  }
  return std::string(server);
}

// Joins text only: "." and ".." segments stay as they are and no origin is checked. Code that
// needs that check uses caldav_resolve_server_href.
std::string caldav_resolve_href(std::string_view base, std::string_view href) {
  if (href.starts_with("https://") || href.starts_with("http://")) return std::string(href);
  if (href.starts_with("/")) {
    // Pieces 0 to 2 are the scheme with its colon, an empty piece and the host, so joining them
    // rebuilds the origin without a path.
    auto pieces = split_on(base, "/");
    std::string origin;
    for (size_t i = 0; i < pieces.size() && i < 3; ++i) {
      if (i) origin += "/";
      origin += pieces[i];
    }
    return origin + std::string(href);
  }
  // The last segment of base is replaced. "a.ics" on a base ending in "/cal/" stays inside cal,
  // but on one ending in "/cal" it lands beside it.
  size_t slash = base.rfind('/');
  if (slash == std::string_view::npos) return std::string(base) + "/" + std::string(href);
  return std::string(base.substr(0, slash)) + "/" + std::string(href);
}

}  // namespace zarp::calendar
