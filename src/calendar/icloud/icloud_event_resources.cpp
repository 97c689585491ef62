/*
 * Finds the iCloud resource that holds an event and reads it together with its ETag. The address
 * made from the UID is tried first; if it is empty or holds another event, a calendar-wide index
 * from UID to address is consulted and the resource found there is read and checked again.
 * Building the index takes many requests, so it is kept per account and calendar for as long as
 * the calendar's change tag stays the same, and a failed build is remembered for a while. The
 * memos are shared by all threads under their own mutexes, and one lock per calendar keeps builds
 * from running side by side.
 */
#include "zarp/calendar/icloud/icloud_event_resources.h"

#include <map>
#include <memory>
#include <mutex>

#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/caldav/caldav_replies.h"
#include "zarp/calendar/caldav/dav_xml.h"
#include "zarp/calendar/caldav/icloud_replies.h"
#include "zarp/calendar/caldav/icloud_requests.h"
#include "zarp/calendar/ical/event_reader.h"
#include "zarp/calendar/icloud/icloud_memos.h"
#include "zarp/calendar/icloud/icloud_provider.h"
#include "zarp/calendar/icloud/icloud_request.h"
#include "zarp/credentials/poison_mutex.h"
#include "zarp/net/reply_body.h"

namespace zarp::calendar {
namespace {

using Clock = std::chrono::steady_clock;

// Asks for the ETags only, since the listing is needed just for the members' addresses; the events
// themselves follow in slices.
constexpr std::string_view kMembersPropfind =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:getetag/></d:prop></d:propfind>";

// Serialises the index builds of each calendar; never pruned.
struct CalendarLocks {
  credentials::PoisonMutex mutex;
  // Shared pointers, so a caller can hold a calendar's mutex after the lock on this map is
  // released.
  std::map<std::string, std::shared_ptr<std::mutex>> by_calendar;
};

// Allocated once and never destroyed, so threads still running at exit cannot meet a dead mutex.
CalendarLocks& calendar_locks() {
  static CalendarLocks* locks = new CalendarLocks();
  return *locks;
}

// The account is normalised, so different spellings of one login share a key. The newline keeps
// the two parts apart.
std::string calendar_key(const credentials::ICloudLogin& login, std::string_view calendar) {
  return normalize_account_key(login.apple_id) + "\n" + std::string(calendar);
}

net::Request resource_get(const credentials::ICloudLogin& login, std::string url) {
  net::Request request;
  request.url = std::move(url);
  request.total_timeout = std::chrono::seconds(25);
  request.connect_timeout = std::chrono::seconds(25);
  // The request carries the login, so redirects are not followed here: the caller sees the 3xx and
  // decides about the new address.
  request.max_redirects = 0;
  request.headers = {{"User-Agent", std::string(kIcloudUserAgent)},
                     {"Authorization", net::basic_authorization(login.apple_id, login.app_password)}};
  return request;
}

// Both mean that nothing is stored there, which callers report as an absent event and not as a
// failure.
bool gone(const net::Reply& reply) { return reply.status == 404 || reply.status == 410; }

Failure read_status_failure(long status) {
  return fail(std::string(errors::kIcloudEventReadStatus) + std::to_string(status) + "）");
}

// The ETag and body of a 2xx reply.
Result<IcloudEventResource> resource_of(const net::Reply& reply, std::string href) {
  // Without a version a later write could not tell whether the resource had changed since, so such
  // a reply is a failure.
  std::optional<std::string_view> etag = reply.header("ETag");
  if (!etag) return fail(errors::kIcloudNoEventVersion);
  Result<std::string> body = net::http_body_read_limited(reply);
  if (!body.ok()) return fail(errors::kIcloudEventReadFailed);
  return IcloudEventResource{std::move(href), std::string(*etag), std::move(body).value()};
}

// A GET that follows redirects itself, never out of the calendar.
Result<std::optional<IcloudEventResource>> fetch_event_resource(const credentials::ICloudLogin& login,
                                                                std::string_view calendar, std::string url) {
  for (int attempt = 1;; ++attempt) {
    // Checked on each round, so a redirect target has to lie in the calendar too before the login
    // is sent to it.
    if (!icloud_href_in_calendar(calendar, url)) return fail(std::string(errors::kIcloudOtherCalendar));
    net::Outcome outcome = net::send(resource_get(login, url));
    const auto* reply = std::get_if<net::Reply>(&outcome);
    if (!reply) return fail(icloud_error_message(outcome));
    if (net::is_status_failure(*reply)) {
      if (gone(*reply)) return std::optional<IcloudEventResource>();
      return fail(icloud_error_message(outcome));
    }
    const long s = reply->status;
    if (s == 301 || s == 302 || s == 307 || s == 308) {
      std::optional<std::string> location = net::response_header_text(*reply, "location");
      if (!location) return fail(errors::kIcloudRedirectWithoutTarget);
      // Checked before the next round, so no more than kIcloudMaxRequests GETs go out: a redirect
      // in answer to the last one is an error.
      if (attempt == kIcloudMaxRequests) return fail(errors::kIcloudTooManyRedirects);
      // Resolved against the address just asked, so a relative Location works and a chain of
      // redirects goes on from its latest step.
      url = caldav_resolve_href(url, *location);
      continue;
    }
    if (s < 200 || s > 299) return read_status_failure(s);
    return std::optional<IcloudEventResource>(ZARP_TRY(resource_of(*reply, url)));
  }
}

// Returns nullopt in two cases: the request failed, or the calendar offers no tag. Only `failure`
// tells them apart, so callers must look at it first.
std::optional<std::string> collection_tag(const credentials::ICloudLogin& login, std::string_view calendar,
                                          Result<std::string>& failure) {
  failure = icloud_request(login.apple_id, login.app_password, calendar, "PROPFIND", 0, icloud_ctag_propfind_body());
  if (!failure.ok()) return std::nullopt;
  for (const auto& [href, value] : caldav_property_map(*failure, calendar, kCalendarServerNs, "getctag"))
    if (!value.empty()) return value;
  return std::nullopt;
}

std::optional<IcloudUidIndex> cached_index(const std::string& key, const std::optional<std::string>& tag) {
  if (!tag) return std::nullopt;
  IcloudWriteMemos& memos = icloud_write_memos();
  auto guard = memos.index_mutex.lock();
  if (!guard) return std::nullopt;
  auto it = memos.calendar_indexes.find(key);
  // A tag that differs means the calendar has changed since the index was built, so the entry
  // counts as missing.
  if (it == memos.calendar_indexes.end() || it->second.ctag != *tag) return std::nullopt;
  return it->second.index;
}

std::shared_ptr<std::mutex> calendar_lock(const std::string& key) {
  auto guard = calendar_locks().mutex.lock();
  // If the map's lock cannot be had, the caller gets a mutex of its own: the build goes ahead,
  // just not serialised.
  if (!guard) return std::make_shared<std::mutex>();
  std::shared_ptr<std::mutex>& lock = calendar_locks().by_calendar[key];
  if (!lock) lock = std::make_shared<std::mutex>();
  return lock;
}

std::optional<std::string> recent_failure(const std::string& key) {
  IcloudWriteMemos& memos = icloud_write_memos();
  auto guard = memos.failure_mutex.lock();
  if (!guard) return std::nullopt;
  auto it = memos.index_failures.find(key);
  if (it == memos.index_failures.end()) return std::nullopt;
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - it->second.at);
  // Time is cut to whole seconds and not allowed below zero. Until the limit is reached the old
  // error text is given again without a request.
  if (std::max(elapsed, std::chrono::seconds(0)) < kIcloudIndexRetryAfter) return it->second.text;
  return std::nullopt;
}

// Lists the member addresses, then fetches the events slice by slice. The index is complete only
// if the listing was, each reply was, and each address asked for was answered; the lookup is told
// this, since a UID missing from an incomplete index proves nothing.
Result<IcloudUidIndex> build_index(const credentials::ICloudLogin& login, std::string_view calendar) {
  std::string listing_reply =
      ZARP_TRY(icloud_request(login.apple_id, login.app_password, calendar, "PROPFIND", 1, kMembersPropfind));
  IcloudListing listing = ZARP_TRY(icloud_href_listing(listing_reply, calendar));
  IcloudUidIndex entry;
  entry.complete = listing.complete;
  for (size_t from = 0; from < listing.addresses.size(); from += kIcloudMultigetSlice) {
    // The last slice may be shorter: were the slice 50, 120 addresses would go as 0 to 50, 50 to
    // 100 and 100 to 120. An empty listing sends no REPORT.
    const size_t to = std::min(listing.addresses.size(), from + kIcloudMultigetSlice);
    std::vector<std::string> chunk(listing.addresses.begin() + static_cast<std::ptrdiff_t>(from),
                                   listing.addresses.begin() + static_cast<std::ptrdiff_t>(to));
    std::string body = ZARP_TRY(icloud_multiget_body(chunk));
    std::string reply = ZARP_TRY(icloud_request(login.apple_id, login.app_password, calendar, "REPORT", 1, body));
    IcloudUidIndex index = ZARP_TRY(icloud_uid_index(reply, calendar));
    bool answered = index.complete;
    for (const std::string& address : chunk) answered = answered && index.addresses.count(address) > 0;
    entry.complete = entry.complete && answered;
    // If two resources carry the same UID, the one from the later slice wins.
    for (auto& [uid, address] : index.by_uid) entry.by_uid[uid] = address;
    entry.addresses.insert(index.addresses.begin(), index.addresses.end());
  }
  return entry;
}

void remember_failure(const std::string& key, const std::string& text) {
  IcloudWriteMemos& memos = icloud_write_memos();
  if (auto guard = memos.failure_mutex.lock()) memos.index_failures[key] = IcloudIndexFailure{Clock::now(), text};
}

void remember_index(const std::string& key, const std::optional<std::string>& tag, const IcloudUidIndex& index) {
  IcloudWriteMemos& memos = icloud_write_memos();
  // A build that worked ends the waiting time of an earlier failure, even when the index itself
  // cannot be kept.
  if (auto guard = memos.failure_mutex.lock()) memos.index_failures.erase(key);
  // With no tag there would be no way to notice that the index is out of date.
  if (!tag) return;
  auto guard = memos.index_mutex.lock();
  if (!guard) return;
  // A full cache is emptied as a whole before a new calendar goes in; replacing a calendar's own
  // entry never empties it.
  if (memos.calendar_indexes.size() >= kIcloudIndexCacheLimit && !memos.calendar_indexes.count(key))
    memos.calendar_indexes.clear();
  memos.calendar_indexes[key] = IcloudIndexEntry{*tag, index};
}

// The indexed address of the UID, built or cached under the calendar's lock.
Result<std::optional<std::string>> indexed_address(const credentials::ICloudLogin& login, std::string_view calendar,
                                                   std::string_view uid) {
  const std::string key = calendar_key(login, calendar);
  Result<std::string> tag_request = std::string();
  // Read before the build. If the calendar changes meanwhile, the index is stored under the older
  // tag and the next call, seeing a newer one, builds it again.
  const std::optional<std::string> tag = collection_tag(login, calendar, tag_request);
  if (!tag_request.ok()) return std::move(tag_request).failure();
  if (std::optional<IcloudUidIndex> cached = cached_index(key, tag))
    return icloud_index_lookup(cached->by_uid, cached->complete, uid);

  std::shared_ptr<std::mutex> lock = calendar_lock(key);
  std::lock_guard held(*lock);
  // Looked up again under the lock: a thread that waited here usually finds the index the one
  // before it has built.
  if (std::optional<IcloudUidIndex> cached = cached_index(key, tag))
    return icloud_index_lookup(cached->by_uid, cached->complete, uid);
  // Also under the lock, so threads that waited for a failed build get its error and do not each
  // repeat it.
  if (std::optional<std::string> failed = recent_failure(key)) return fail(*failed);
  Result<IcloudUidIndex> built = build_index(login, calendar);
  if (!built.ok()) {
    remember_failure(key, built.error());
    return std::move(built).failure();
  }
  remember_index(key, tag, *built);
  return icloud_index_lookup(built->by_uid, built->complete, uid);
}

}  // namespace

// Gives the state as JSON: an object with etag and data, or null when the resource is gone. The
// address must be on an iCloud host before the login is sent, and redirects are not followed.
Result<Json> icloud_get_event_resource(const credentials::ICloudLogin& login, std::string_view url) {
  if (!is_icloud_host(url)) return fail(errors::kIcloudBadEventUrl);
  net::Outcome outcome = net::send(resource_get(login, std::string(url)));
  const auto* reply = std::get_if<net::Reply>(&outcome);
  if (!reply) return fail(icloud_error_message(outcome));
  if (net::is_status_failure(*reply)) {
    if (gone(*reply)) return Json(nullptr);
    return fail(icloud_error_message(outcome));
  }
  // Only a resource is state: a redirect or other answer must never be
  // recorded, or written back by an undo, as event data.
  if (reply->status < 200 || reply->status > 299) return read_status_failure(reply->status);
  IcloudEventResource resource = ZARP_TRY(resource_of(*reply, std::string(url)));
  Json value = Json::object();
  value["etag"] = resource.etag;
  value["data"] = resource.data;
  return value;
}

Result<std::optional<IcloudEventResource>> icloud_locate_event(const credentials::ICloudLogin& login,
                                                               std::string_view calendar_url, std::string_view uid,
                                                               bool search) {
  using Found = std::optional<IcloudEventResource>;
  if (!is_icloud_host(calendar_url)) return fail(errors::kIcloudBadCalendarAddress);
  std::string named = ZARP_TRY(icloud_event_url(calendar_url, uid));
  Found direct = ZARP_TRY(fetch_event_resource(login, calendar_url, std::move(named)));
  if (direct) {
    // The address alone proves nothing: a resource under this name may hold another event, so the
    // UID in its data decides.
    if (ics_first_uid(direct->data) == uid) return direct;
    // Without the search the caller is bound to this very address, and another event is sitting on
    // it.
    if (!search) return fail(errors::kIcloudNameTaken);
  } else if (!search) {
    return Found();
  }
  std::optional<std::string> address = ZARP_TRY(indexed_address(login, calendar_url, uid));
  if (!address) return Found();
  Found indexed = ZARP_TRY(fetch_event_resource(login, calendar_url, *address));
  // The index may be older than the resource. If the address is now empty or holds another UID,
  // the event was moved or replaced just now, which is reported as a change and not as an absent
  // event.
  if (!indexed || ics_first_uid(indexed->data) != uid) return fail(errors::kIcloudEventJustChanged);
  return indexed;
}

// Takes the colour from what is remembered for the account; an event whose calendar is not in
// there keeps the colour it came with.
RemoteEvent apply_calendar_colour(std::string_view account, RemoteEvent event) {
  std::map<std::string, std::string> colours = icloud_color_memo_find(account);
  if (auto it = colours.find(event.calendarId); it != colours.end()) event.color = it->second;
  return event;
}

}  // namespace zarp::calendar
