#include "zarp/calendar/audit/state_compare.h"

#include <algorithm>
#include <cstdio>

#include "zarp/base/json_read.h"
#include "zarp/calendar/audit/undo_safety.h"
#include "zarp/calendar/ical/content_lines.h"
#include "zarp/calendar/outlook/graph_body.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar {
namespace {

constexpr std::string_view kGoogleKeptMembers[] = {"attachments",
                                                   "source",
                                                   "gadget",
                                                   "workingLocationProperties",
                                                   "outOfOfficeProperties",
                                                   "focusTimeProperties",
                                                   "birthdayProperties",
                                                   "eventLabelId",
                                                   "eventType",
                                                   "anyoneCanAddSelf",
                                                   "endTimeUnspecified",
                                                   "privateCopy",
                                                   "locked"};

constexpr std::string_view kOutlookKeptMembers[] = {"onlineMeeting", "isOnlineMeeting", "organizer", "isCancelled"};

constexpr std::string_view kIcsVolatileLines[] = {"DTSTAMP:", "LAST-MODIFIED:", "SEQUENCE:"};

std::string utc_nine_digits(const tz::Instant& instant) {
  char fraction[16];
  std::snprintf(fraction, sizeof fraction, ".%09u", instant.nanos);
  return date::format("%Y-%m-%dT%H:%M:%S", instant.seconds) + fraction + "Z";
}

// A local date-time "%Y-%m-%dT%H:%M:%S" with an optional fraction, read in
// the zone; nothing for a time the zone skips or passes twice.
std::optional<tz::Instant> local_instant(std::string_view text, std::string_view zone_name) {
  tz::Zone zone = tz::find_zone(zone_name);
  if (!zone) return std::nullopt;
  std::optional<tz::Instant> wall = tz::parse_rfc3339(std::string(text) + "Z");
  if (!wall || text.size() < 19 || text[10] != 'T') return std::nullopt;
  const tz::LocalSeconds local{wall->seconds.time_since_epoch()};
  const date::local_info info = zone->get_info(local);
  if (info.result != date::local_info::unique) return std::nullopt;
  return tz::Instant{tz::UtcSeconds{local.time_since_epoch() - info.first.offset}, wall->nanos};
}

void normalize_time(Json& when) {
  if (!when.is_object()) return;
  if (const Json* date = find_member(when, "date"); date && !date->is_null()) return;
  const std::string* text = find_text_member(when, "dateTime");
  if (!text || text->ends_with("-00:00")) return;
  if (size_t dot = text->find('.'); dot != std::string::npos) {
    size_t digits = 0;
    while (dot + 1 + digits < text->size() && std::isdigit(static_cast<unsigned char>((*text)[dot + 1 + digits])))
      ++digits;
    if (digits > 9) return;
  }
  std::optional<tz::Instant> instant = tz::parse_rfc3339(*text);
  if (!instant) {
    const std::string* zone = find_text_member(when, "timeZone");
    if (!zone) return;
    instant = local_instant(*text, *zone);
    if (!instant) return;
  }
  when["dateTime"] = utc_nine_digits(*instant);
}

// One component of an iCalendar text: its property lines and the components
// inside it, in text order.
struct IcsComponent {
  std::vector<std::string> properties;
  std::vector<std::string> children;  // each already in canonical form
};

// The lines of an unfolded text without the volatile stamps, each component's
// property lines sorted: RFC 5545 gives their order no meaning, and CalDAV
// servers write them back in an order of their own.
std::string canonical_ics(const std::string& unfolded) {
  std::vector<IcsComponent> open(1);
  std::vector<std::string> names;
  auto close = [&](const std::string& end_line) {
    IcsComponent done = std::move(open.back());
    open.pop_back();
    std::sort(done.properties.begin(), done.properties.end());
    std::string text = "BEGIN:" + names.back();
    for (const std::string& p : done.properties) text += "\n" + p;
    for (const std::string& c : done.children) text += "\n" + c;
    text += "\n" + end_line;
    names.pop_back();
    open.back().children.push_back(std::move(text));
  };
  size_t pos = 0;
  while (pos < unfolded.size()) {
    size_t lf = unfolded.find('\n', pos);
    std::string line = unfolded.substr(pos, lf == std::string::npos ? std::string::npos : lf - pos);
    pos = lf == std::string::npos ? unfolded.size() : lf + 1;
    if (line.empty()) continue;
    const bool volatile_line = std::any_of(std::begin(kIcsVolatileLines), std::end(kIcsVolatileLines),
                                           [&](std::string_view prefix) { return line.starts_with(prefix); });
    if (volatile_line) continue;
    if (line.starts_with("BEGIN:")) {
      names.push_back(line.substr(6));
      open.emplace_back();
    } else if (line.starts_with("END:") && names.size() > 0 && line.substr(4) == names.back()) {
      close(line);
    } else {
      open.back().properties.push_back(std::move(line));
    }
  }
  while (!names.empty()) close("END:" + names.back());
  std::string out;
  for (const std::string& p : open.front().properties) out += (out.empty() ? "" : "\n") + p;
  for (const std::string& c : open.front().children) out += (out.empty() ? "" : "\n") + c;
  return out;
}

Json apple_snapshot(const Json& state) {
  const std::string* data = find_text_member(state, "data");
  return canonical_ics(ics_unfold_lines(data ? *data : std::string()));
}

Json outlook_projection(const Json& state) {
  Json s = outlook_event_body(state);
  if (Json* marks = s.contains("singleValueExtendedProperties") ? &s["singleValueExtendedProperties"] : nullptr;
      marks && marks->is_array()) {
    std::vector<Json> kept;
    for (const Json& m : *marks) {
      const std::string* id = find_text_member(m, "id");
      if (id && id->ends_with(" Name ZarpRestoreId")) continue;
      kept.push_back(m);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Json& a, const Json& b) {
      const std::string* x = find_text_member(a, "id");
      const std::string* y = find_text_member(b, "id");
      return (x ? *x : std::string()) < (y ? *y : std::string());
    });
    if (kept.empty()) s.erase("singleValueExtendedProperties");
    else *marks = Json(kept);
  }
  for (std::string_view key : kOutlookKeptMembers)
    if (const Json* m = find_member(state, key)) s[std::string(key)] = *m;
  return s;
}

Json google_projection(const Json& state) {
  Json s = google_restore_body(state);
  for (std::string_view key : kGoogleKeptMembers)
    if (const Json* m = find_member(state, key)) s[std::string(key)] = *m;
  return s;
}

}  // namespace

bool event_is_absent(const Json& state) {
  if (state.is_null()) return true;
  const std::string* status = find_text_member(state, "status");
  return status && *status == "cancelled";
}

Json event_compare_snapshot(const Json& state, std::string_view provider) {
  if (event_is_absent(state)) return nullptr;
  if (provider == "apple") return apple_snapshot(state);
  Json s = provider == "outlook" ? outlook_projection(state) : google_projection(state);
  normalize_event_times(s);
  remove_null_members(s);
  return s;
}

void normalize_event_times(Json& object) {
  if (!object.is_object()) return;
  for (const char* key : {"start", "end"}) {
    auto it = object.find(key);
    if (it != object.end()) normalize_time(*it);
  }
}

Json copy_with_normalized_times(const Json& value) {
  Json copy = value;
  normalize_event_times(copy);
  return copy;
}

void remove_null_members(Json& value) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end();) {
      if (it->is_null()) it = value.erase(it);
      else ++it;
    }
    for (auto it = value.begin(); it != value.end(); ++it) remove_null_members(*it);
  } else if (value.is_array()) {
    for (Json& element : value) remove_null_members(element);
  }
}

Json google_snapshot_with_defaults(const Json& state) {
  Json s = event_compare_snapshot(state, "google");
  if (!s.is_object()) return s;
  auto fill = [&](const char* key, Json value) {
    if (!s.contains(key)) s[key] = std::move(value);
  };
  fill("status", "confirmed");
  fill("transparency", "opaque");
  fill("visibility", "default");
  fill("guestsCanInviteOthers", true);
  fill("guestsCanModify", false);
  fill("guestsCanSeeOtherGuests", true);
  Json reminders = Json::object();
  reminders["useDefault"] = true;
  fill("reminders", std::move(reminders));
  for (const char* key : {"anyoneCanAddSelf", "endTimeUnspecified", "privateCopy", "locked"}) {
    const Json* own = find_member(state, key);
    s[key] = own ? *own : Json(false);
  }
  fill("eventType", "default");
  return s;
}

bool json_values_equal(const Json& a, const Json& b) { return json_equal(a, b); }

bool masked_equal(const Json& a, const Json& b, const Json& mask) {
  if (!mask.is_object()) return json_values_equal(a, b);
  for (auto it = mask.begin(); it != mask.end(); ++it) {
    const Json& x = member_or_null(a, it.key());
    const Json& y = member_or_null(b, it.key());
    if (it.value().is_object()) {
      if (!masked_equal(x, y, it.value())) return false;
    } else if (y.is_null() ? !x.is_null() : !json_values_equal(x, y)) {
      return false;
    }
  }
  return true;
}

bool json_matches_pattern(const Json& value, const Json& pattern) {
  if (!pattern.is_object()) return json_values_equal(value, pattern);
  for (auto it = pattern.begin(); it != pattern.end(); ++it) {
    const Json& member = member_or_null(value, it.key());
    if (it.value().is_null() ? !member.is_null() : !json_matches_pattern(member, it.value())) return false;
  }
  return true;
}

bool contains_intended(const Json& state, const Json& intended) {
  return json_matches_pattern(copy_with_normalized_times(state), copy_with_normalized_times(intended));
}

void restore_masked_members(Json& target, const Json& source, const Json& mask) {
  if (!mask.is_object() || !target.is_object()) return;
  for (auto it = mask.begin(); it != mask.end(); ++it) {
    const std::string& key = it.key();
    const Json& from = member_or_null(source, key);
    auto at = target.find(key);
    if (it.value().is_object() && at != target.end() && at->is_object()) {
      restore_masked_members(*at, from, it.value());
      if (at->empty() && from.is_null()) target.erase(key);
    } else if (from.is_null()) {
      target.erase(key);
    } else {
      target[key] = from;
    }
  }
}

bool is_google_field_update(const RemoteChange& change) {
  const bool confirmed = change.status == kChangeApplied && change.after;
  return change.provider == "google" && !confirmed && !event_is_absent(change.before) && change.intended.is_object();
}

}  // namespace zarp::calendar
