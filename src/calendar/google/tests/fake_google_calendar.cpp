/*
 * Answers Calendar API requests from maps in memory, so that tests can seed, inspect and disturb
 * the state behind the provider code. A request enters through the call operator, which records
 * it, runs the test's hook and looks for an intercept; handle then routes it by path to a read or
 * a write. A series is stored as one event, and its occurrences are computed at each read unless
 * an event stored under the occurrence's id takes their place. Public methods lock the mutex,
 * while handle and the methods below it rely on the caller holding it.
 */
#include "fake_google_calendar.h"

#include <algorithm>

#include "zarp/base/encoding.h"
#include "zarp/base/json_read.h"
#include "zarp/calendar/recurrence/expand.h"
#include "zarp/calendar/recurrence/occurrences.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar::google::testing {
namespace {

// Paths of events start with this; the calendar list has its own path and is matched before it.
constexpr std::string_view kPrefix = "/calendar/v3/calendars/";

// A null body is sent as an empty one, not as the text null.
FakeResponse reply(int status, const Json& body) {
  FakeResponse r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = body.is_null() ? std::string() : dump_json(body);
  return r;
}

// Follows the form of Google's errors, an "error" object whose code repeats the HTTP status.
FakeResponse error(int status, const std::string& message) {
  Json e = Json::object();
  e["error"] = Json::object();
  e["error"]["code"] = status;
  e["error"]["message"] = message;
  return reply(status, e);
}

// Applies a JSON merge patch. With {"a":1,"b":{"c":2}} as target, the patch {"a":null,"b":{"d":3}}
// leaves {"b":{"c":2,"d":3}}.
void merge_patch(Json& target, const Json& patch) {
  if (!patch.is_object()) {
    target = patch;
    return;
  }
  if (!target.is_object()) target = Json::object();
  for (auto it = patch.begin(); it != patch.end(); ++it) {
    // Null removes the key. Objects are merged only when both sides are objects; everything else,
    // arrays included, replaces the old value whole, so a patch of attendees or recurrence must
    // carry the full list.
    if (it.value().is_null()) target.erase(it.key());
    else if (it.value().is_object() && target.contains(it.key()) && target[it.key()].is_object())
      merge_patch(target[it.key()], it.value());
    else target[it.key()] = it.value();
  }
}

// Values are percent-decoded, names are not. A part without "=" is dropped and a repeated name
// keeps its last value: a=1&b&a=2 gives just a=2.
std::map<std::string, std::string> query_pairs(const std::string& query) {
  std::map<std::string, std::string> pairs;
  size_t pos = 0;
  while (pos < query.size()) {
    size_t amp = query.find('&', pos);
    std::string pair = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    size_t eq = pair.find('=');
    if (eq != std::string::npos) pairs[pair.substr(0, eq)] = percent_decode(pair.substr(eq + 1));
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  return pairs;
}

// An empty recurrence array counts as a single event.
bool is_series(const Json& event) {
  const Json* r = find_member(event, "recurrence");
  return r && r->is_array() && !r->empty();
}

// A "dateTime" wins over a "date", and one that does not parse is not replaced by the date.
// All-day events start at midnight UTC here, so they can be compared and sorted with timed ones.
std::optional<tz::Instant> start_instant(const Json& event) {
  const Json* start = find_member(event, "start");
  if (!start) return std::nullopt;
  if (const std::string* dt = find_text_member(*start, "dateTime")) return tz::parse_rfc3339(*dt);
  // (a null "dateTime" beside a date is an all-day time)
  if (const std::string* d = find_text_member(*start, "date"))
    if (auto day = tz::parse_date(*d)) return tz::Instant{tz::UtcSeconds{day->time_since_epoch()}, 0};
  return std::nullopt;
}

// Puts the end under the name "start" so that both are read by the same rules. An event without an
// end gives nothing.
std::optional<tz::Instant> end_instant(const Json& event) {
  Json shifted = Json::object();
  if (const Json* end = find_member(event, "end")) shifted["start"] = *end;
  return start_instant(shifted);
}

}  // namespace

// Adding a known id again only changes its access; its events stay.
void FakeGoogleCalendar::add_calendar(const std::string& id, bool writable) {
  std::lock_guard lock(mutex_);
  calendars_[id] = writable;
}

// A calendar that already exists keeps its access, so one added as read-only stays so; a new one
// is writable.
void FakeGoogleCalendar::set_primary(const std::string& id) {
  std::lock_guard lock(mutex_);
  calendars_.try_emplace(id, true);
  primary_ = id;
}

// A counter in quotes, so each change gets a tag not used before, and event_write can spot a stale
// one. The mutex must be held.
std::string FakeGoogleCalendar::next_etag() { return "\"" + std::to_string(++etag_) + "\""; }

// Seeds an event without a request, so it does not show up among the writes. The event must carry
// a text "id"; one already stored under it is replaced, even if deleted. The returned copy has the
// new etag.
Json FakeGoogleCalendar::put(const std::string& calendar, Json event) {
  std::lock_guard lock(mutex_);
  event["etag"] = next_etag();
  if (!event.contains("status")) event["status"] = "confirmed";
  events_[calendar][event["id"].get<std::string>()] = Stored{event, false};
  return event;
}

// Changes an event behind the program's back, as another client would. With the id of a computed
// occurrence, the result is stored as an exception of its series; an unknown id is ignored.
void FakeGoogleCalendar::edit(const std::string& calendar, const std::string& id, const Json& patch) {
  std::lock_guard lock(mutex_);
  bool deleted = false;
  std::optional<Json> event = lookup(calendar, id, deleted);
  if (!event) return;
  merge_patch(*event, patch);
  (*event)["etag"] = next_etag();
  events_[calendar][id] = Stored{*event, false};
}

// Deleted and unknown events both come back empty.
std::optional<Json> FakeGoogleCalendar::get(const std::string& calendar, const std::string& id) {
  std::lock_guard lock(mutex_);
  bool deleted = false;
  return lookup(calendar, id, deleted);
}

// Cancelled occurrences come out of expand as well, so they are filtered here.
std::vector<Json> FakeGoogleCalendar::instances(const std::string& calendar, const std::string& series_id) {
  std::lock_guard lock(mutex_);
  bool deleted = false;
  std::optional<Json> series = lookup(calendar, series_id, deleted);
  std::vector<Json> live;
  if (!series) return live;
  for (Json& instance : expand(calendar, *series, 1000))
    if (find_text_member(instance, "status") == nullptr || instance["status"] != "cancelled")
      live.push_back(std::move(instance));
  return live;
}

// Intercepts are tried in the order they were added, so an earlier one that matches hides a later
// one until it is used up.
void FakeGoogleCalendar::intercept(Intercept intercept) {
  std::lock_guard lock(mutex_);
  intercepts_.push_back(std::move(intercept));
}

// There is one hook; setting another replaces it.
void FakeGoogleCalendar::on_request(std::function<void(const FakeRequest&)> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

// Gives the requests in order of arrival, including those that an intercept answered without
// applying them.
std::vector<FakeRequest> FakeGoogleCalendar::writes() const {
  std::lock_guard lock(mutex_);
  std::vector<FakeRequest> out;
  for (const FakeRequest& r : seen_)
    if (r.method != "GET") out.push_back(r);
  return out;
}

size_t FakeGoogleCalendar::count(const std::string& method) const {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (const FakeRequest& r : seen_) n += r.method == method;
  return n;
}

// The lock is taken in short blocks, not for the whole call, so that the hook runs without it and
// may call put or edit, for example to change an event just before the request is handled.
FakeResponse FakeGoogleCalendar::operator()(const FakeRequest& request) {
  std::function<void(const FakeRequest&)> hook;
  {
    std::lock_guard lock(mutex_);
    seen_.push_back(request);
    hook = hook_;
  }
  if (hook) hook(request);
  // Holds a copy, because the list of intercepts may change once the lock is released.
  std::optional<Intercept> hit;
  {
    std::lock_guard lock(mutex_);
    for (Intercept& i : intercepts_)
      if (i.times > 0 && i.matches(request)) {
        // Used up by matching, even if the request is then refused by handle. The matcher runs
        // under the lock, so it must not call the public methods of this object.
        --i.times;
        hit = i;
        break;
      }
  }
  // Without apply_first the state stays as it was. With it the request is carried out below, but
  // the caller gets the prepared answer, as when a write succeeds and its reply is lost.
  if (hit && !hit->apply_first) return hit->answer;
  FakeResponse answer;
  {
    std::lock_guard lock(mutex_);
    answer = handle(request);
  }
  return hit ? hit->answer : answer;
}

FakeResponse FakeGoogleCalendar::handle(const FakeRequest& request) {
  const size_t q = request.target.find('?');
  const std::string path = request.target.substr(0, q);
  const std::string query = q == std::string::npos ? std::string() : request.target.substr(q + 1);
  if (path == "/calendar/v3/users/me/calendarList") {
    Json items = Json::array();
    for (const auto& [id, writable] : calendars_) {
      Json c = Json::object();
      c["id"] = id;
      c["summary"] = id;
      c["accessRole"] = writable ? "owner" : "reader";
      c["timeZone"] = "UTC";
      if (primary_ == id) c["primary"] = true;
      items.push_back(c);
    }
    Json list = Json::object();
    list["items"] = items;
    return reply(200, list);
  }
  if (!path.starts_with(kPrefix)) return error(404, "Not Found");
  std::vector<std::string> parts;
  std::string rest = path.substr(kPrefix.size());
  // Splits first and decodes each part afterwards, so an encoded slash inside an id does not split
  // it: work/events/a%2Fb gives the three parts work, events and a/b.
  for (size_t pos = 0;;) {
    size_t slash = rest.find('/', pos);
    parts.push_back(percent_decode(rest.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos)));
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  if (parts.size() < 2 || parts[1] != "events") return error(404, "Not Found");
  const std::string& calendar = parts[0];
  if (parts.size() == 2 && request.method == "POST") return event_create(request, calendar);
  if (parts.size() == 2 && request.method == "GET") return events_list(calendar, query);
  if (parts.size() == 3) {
    if (request.method == "GET") return event_get(calendar, parts[2]);
    // Takes each method but GET; event_write tells DELETE and PUT apart and treats the rest as a
    // patch.
    return event_write(request, calendar, parts[2]);
  }
  if (parts.size() == 4 && parts[3] == "instances" && request.method == "GET")
    return instances_get(calendar, parts[2], query);
  return error(404, "Not Found");
}

// Looks among stored events first, then among computed occurrences. The flag is set only when a
// stored entry is found, so callers start it as false and use it to choose between 410 and 404.
std::optional<Json> FakeGoogleCalendar::lookup(const std::string& calendar, const std::string& id, bool& deleted) {
  auto& stored = events_[calendar];
  if (auto it = stored.find(id); it != stored.end()) {
    deleted = it->second.deleted;
    // A deleted entry ends the search, or a deleted exception would come back as a computed
    // occurrence.
    if (deleted) return std::nullopt;
    return it->second.event;
  }
  // Cuts at the last underscore because a series id may contain some itself:
  // team_sync_20260302T090000Z belongs to team_sync.
  const size_t cut = id.rfind('_');
  if (cut == std::string::npos) return std::nullopt;
  auto series = stored.find(id.substr(0, cut));
  if (series == stored.end() || series->second.deleted || !is_series(series->second.event)) return std::nullopt;
  for (Json& instance : expand(calendar, series->second.event, 1000))
    if (instance["id"] == id) return instance;
  return std::nullopt;
}

// Works out the occurrences of a series from its start and recurrence lines, then gives each the
// id, times and link to the series that a client expects. Without a readable start and end the
// result is empty.
std::vector<Json> FakeGoogleCalendar::expand(const std::string& calendar, const Json& series, int limit) {
  std::vector<Json> out;
  std::optional<tz::Instant> start = start_instant(series);
  std::optional<tz::Instant> end = end_instant(series);
  if (!start || !end) return out;
  const bool all_day = find_text_member(series["start"], "date") != nullptr;
  const std::string* zone_name = find_text_member(series["start"], "timeZone");
  // With a known zone the start is given as local time, so a 09:00 meeting stays at 09:00 when the
  // clocks change; otherwise the rule is expanded in UTC.
  tz::Zone zone = zone_name ? tz::find_zone(*zone_name) : nullptr;
  std::string text;
  if (all_day) text = "DTSTART:" + tz::format_compact_utc(start->seconds);
  else if (zone)
    text = "DTSTART;TZID=" + *zone_name + ":" + tz::format_compact_local(tz::to_local(zone, start->seconds));
  else text = "DTSTART:" + tz::format_compact_utc(start->seconds);
  std::vector<std::string> lines;
  for (const Json& l : series["recurrence"]) lines.push_back(l.get<std::string>());
  for (const std::string& l : rewrite_date_lists(lines, all_day)) text += "\n" + l;
  // The window runs from a day before the start to 1100 days after it, so a series without an end
  // still gives a finite list. Occurrences beyond it do not exist for this server.
  Result<OccurrenceList> listed =
      list_occurrences(text, start->seconds - std::chrono::hours(24), start->seconds + std::chrono::hours(24 * 1100),
                       static_cast<size_t>(limit));
  if (!listed.ok()) return out;
  const std::string series_id = series["id"].get<std::string>();
  // Elapsed seconds, added to each start, so all computed occurrences last equally long.
  const auto duration = end->seconds - start->seconds;
  for (const tz::UtcSeconds at : listed->instants) {
    // The stamp is the original start, 20260302 for an all-day event or 20260302T090000Z in UTC
    // for a timed one, and so the id stays the same when the occurrence is moved.
    const std::string stamp =
        all_day ? tz::format_compact_date(date::floor<date::days>(at)) : tz::format_compact_utc(at);
    const std::string id = series_id + "_" + stamp;
    auto& stored = events_[calendar];
    // A stored exception takes the place of the computed occurrence. Deleted ones are left out,
    // but cancelled ones are returned, so callers have to filter by status.
    if (auto it = stored.find(id); it != stored.end()) {
      if (!it->second.deleted) out.push_back(it->second.event);
      continue;
    }
    // Starts as a copy of the series, so title, guests and even the etag are those of the series
    // until the occurrence is stored on its own.
    Json instance = series;
    // Left in, the lines would make is_series take the occurrence for a series.
    instance.erase("recurrence");
    instance["id"] = id;
    instance["recurringEventId"] = series_id;
    Json original = Json::object();
    Json s = Json::object();
    Json e = Json::object();
    if (all_day) {
      original["date"] = tz::format_date(date::floor<date::days>(at));
      s["date"] = original["date"];
      e["date"] = tz::format_date(date::floor<date::days>(at + duration));
    } else {
      original["dateTime"] = tz::utc_to_rfc3339({at, 0});
      s["dateTime"] = original["dateTime"];
      e["dateTime"] = tz::utc_to_rfc3339({at + duration, 0});
      if (zone_name) {
        original["timeZone"] = *zone_name;
        s["timeZone"] = *zone_name;
        e["timeZone"] = *zone_name;
      }
    }
    instance["originalStartTime"] = original;
    instance["start"] = s;
    instance["end"] = e;
    out.push_back(std::move(instance));
  }
  return out;
}

// An event that was deleted answers 410, one that never existed 404.
FakeResponse FakeGoogleCalendar::event_get(const std::string& calendar, const std::string& id) {
  bool deleted = false;
  std::optional<Json> event = lookup(calendar, id, deleted);
  if (!event) return deleted ? error(410, "Resource has been deleted") : error(404, "Not Found");
  return reply(200, *event);
}

FakeResponse FakeGoogleCalendar::instances_get(const std::string& calendar, const std::string& series_id,
                                               const std::string& query) {
  bool deleted = false;
  std::optional<Json> series = lookup(calendar, series_id, deleted);
  if (!series) return deleted ? error(410, "Resource has been deleted") : error(404, "Not Found");
  std::map<std::string, std::string> q = query_pairs(query);
  // The limit defaults to 250. There is no further page: what lies beyond it is simply not listed.
  const size_t max = q.count("maxResults") ? std::stoul(q["maxResults"]) : 250;
  std::optional<tz::Instant> from = q.count("timeMin") ? tz::parse_rfc3339(q["timeMin"]) : std::nullopt;
  std::optional<tz::Instant> to = q.count("timeMax") ? tz::parse_rfc3339(q["timeMax"]) : std::nullopt;
  Json items = Json::array();
  for (const Json& instance : expand(calendar, *series, 1000)) {
    if (const std::string* status = find_text_member(instance, "status"); status && *status == "cancelled") continue;
    std::optional<tz::Instant> s = start_instant(instance);
    std::optional<tz::Instant> e = end_instant(instance);
    // The range is half open. An occurrence that ends exactly at timeMin or starts exactly at
    // timeMax is outside it.
    if (from && e && !(*from < *e)) continue;
    if (to && s && !(*s < *to)) continue;
    // Checked after the filters, so cancelled and outlying occurrences do not use up the limit.
    if (items.size() >= max) break;
    items.push_back(instance);
  }
  Json answer = Json::object();
  answer["items"] = items;
  return reply(200, answer);
}

// singleEvents=true: single events and the live occurrences of every series
// that overlap [timeMin, timeMax), by start time, on one page.
FakeResponse FakeGoogleCalendar::events_list(const std::string& calendar, const std::string& query) {
  if (!calendars_.contains(calendar)) return error(404, "Not Found");
  std::map<std::string, std::string> q = query_pairs(query);
  std::optional<tz::Instant> from = q.count("timeMin") ? tz::parse_rfc3339(q["timeMin"]) : std::nullopt;
  std::optional<tz::Instant> to = q.count("timeMax") ? tz::parse_rfc3339(q["timeMax"]) : std::nullopt;
  std::vector<Json> candidates;
  for (const auto& [id, stored] : events_[calendar]) {
    // A stored exception is skipped here because expand already returns it with its series;
    // without this it would be listed twice.
    if (stored.deleted || find_member(stored.event, "recurringEventId"))
      continue;  // occurrences come with their series
    if (is_series(stored.event)) {
      for (Json& instance : expand(calendar, stored.event, 1000)) candidates.push_back(std::move(instance));
    } else {
      candidates.push_back(stored.event);
    }
  }
  std::vector<std::pair<tz::Instant, Json>> items;
  for (Json& event : candidates) {
    if (const std::string* status = find_text_member(event, "status"); status && *status == "cancelled") continue;
    std::optional<tz::Instant> s = start_instant(event);
    std::optional<tz::Instant> e = end_instant(event);
    // An event without a readable start and end can be neither filtered nor sorted, so it is left
    // out.
    if (!s || !e) continue;
    if (from && !(*from < *e)) continue;
    if (to && !(*s < *to)) continue;
    items.emplace_back(*s, std::move(event));
  }
  // Stable, so events with the same start keep the order in which they were collected, and tests
  // see the same list each time.
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json answer = Json::object();
  answer["items"] = Json::array();
  for (auto& item : items) answer["items"].push_back(std::move(item.second));
  return reply(200, answer);
}

// Takes the id from the body if there is one. It conflicts only with a live event; the id of a
// deleted one can be used again and overwrites the old entry.
FakeResponse FakeGoogleCalendar::event_create(const FakeRequest& request, const std::string& calendar) {
  Result<Json> body = parse_json(request.body);
  if (!body.ok() || !body->is_object()) return error(400, "Bad Request");
  Json event = *body;
  // Made-up ids count upwards as gen1, gen2 and so on, which keeps them predictable for tests.
  if (!event.contains("id")) event["id"] = "gen" + std::to_string(++generated_);
  const std::string id = event["id"].get<std::string>();
  auto& stored = events_[calendar];
  if (auto it = stored.find(id); it != stored.end() && !it->second.deleted)
    return error(409, "The requested identifier already exists.");
  if (!event.contains("status")) event["status"] = "confirmed";
  event["kind"] = "calendar#event";
  event["etag"] = next_etag();
  stored[id] = Stored{event, false};
  return reply(200, event);
}

FakeResponse FakeGoogleCalendar::event_write(const FakeRequest& request, const std::string& calendar,
                                             const std::string& id) {
  bool deleted = false;
  std::optional<Json> event = lookup(calendar, id, deleted);
  if (!event) return deleted ? error(410, "Resource has been deleted") : error(404, "Not Found");
  // Checked only when the header is sent. If the caller read tag "5" and an edit has since made it
  // "6", the write is refused with 412 and nothing changes.
  if (auto tag = request.header("If-Match"); tag && *tag != (*event)["etag"].get<std::string>())
    return error(412, "Precondition Failed");
  auto& stored = events_[calendar];
  if (request.method == "DELETE") {
    // An occurrence is stored as cancelled rather than removed, because otherwise expand would
    // compute it anew at the next read.
    if (find_member(*event, "recurringEventId")) {
      (*event)["status"] = "cancelled";
      (*event)["etag"] = next_etag();
      stored[id] = Stored{*event, false};
    } else {
      // The entry is kept and only marked, so that later requests for it get 410. Stored
      // exceptions go with their series, found by the series id and an underscore at the start of
      // their own.
      stored[id].deleted = true;
      for (auto& [other, s] : stored)
        if (other.starts_with(id + "_")) s.deleted = true;
    }
    FakeResponse none;
    none.status = 204;
    return none;
  }
  Result<Json> body = parse_json(request.body);
  if (!body.ok()) return error(400, "Bad Request");
  // PUT keeps nothing of the old event, so fields missing from the body are gone; the id comes
  // from the path whatever the body says.
  if (request.method == "PUT") {
    Json replaced = *body;
    replaced["id"] = id;
    *event = replaced;
  } else {
    merge_patch(*event, *body);
  }
  (*event)["etag"] = next_etag();
  // For a computed occurrence this creates the stored exception that expand returns from now on.
  // The series itself is not touched.
  stored[id] = Stored{*event, false};
  return reply(200, *event);
}

}  // namespace zarp::calendar::google::testing
