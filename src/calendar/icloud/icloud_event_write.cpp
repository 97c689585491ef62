/*
 * Sends one iCloud event write and turns the answer into a Status, purging the calendar's cache
 * before and after the request. With no audit context current, send_audited_icloud_write goes
 * straight to send_icloud_event_write. Otherwise it hands run_audited_request callbacks that read
 * the resource, send the write and read the resource again. Both routes share the same send, so
 * the host check, the purges and the status mapping apply either way.
 */
#include "zarp/calendar/icloud/icloud_event_write.h"

#include "zarp/base/json_read.h"
#include "zarp/calendar/audit/audited_request.h"
#include "zarp/calendar/cache/cache_purge.h"
#include "zarp/calendar/caldav/icloud_requests.h"
#include "zarp/calendar/generic_caldav/caldav_event_write.h"
#include "zarp/calendar/google/google_requests.h"
#include "zarp/calendar/icloud/icloud_event_resources.h"
#include "zarp/calendar/icloud/icloud_request.h"

namespace zarp::calendar {
namespace {

Status write_outcome(const net::Outcome& outcome, std::string_view method) {
  const auto* reply = std::get_if<net::Reply>(&outcome);
  if (!reply) return fail(icloud_error_message(outcome));
  const long s = reply->status;
  if (s >= 200 && s <= 299) return ok();
  // Takes whatever is below 400 and not 2xx, so a redirect such as 302 counts as a refused write.
  if (s < 400) return fail(errors::kIcloudWriteRefused);
  // A resource that is already gone is what a DELETE wanted; for a PUT the same 404 stays an
  // error.
  if ((s == 404 || s == 410) && method == "DELETE") return ok();
  if (s == 412) return fail(google::errors::kChangedElsewhere);
  return fail(icloud_error_message(outcome));
}

}  // namespace

Status send_icloud_event_write(const credentials::ICloudLogin& login, std::string_view url, std::string_view method,
                               std::string_view body, const std::optional<std::string>& version,
                               std::string_view calendar_id) {
  if (!is_icloud_host(url)) return fail(errors::kIcloudBadEventUrl);
  // A failed purge here stops the call before anything is sent to the server.
  ZARP_TRY_STATUS(purge_calendar_cache("apple", calendar_id, login.apple_id));
  CaldavEventWrite write{std::string(method),           std::string(url),  login.apple_id, login.app_password,
                         std::string(kIcloudUserAgent), std::string(body), version};
  Status written = write_outcome(send_caldav_event_write(write), method);
  // Purged even after a failed write, since a lost reply does not prove that the server left the
  // event alone. The write's own error wins over a purge error.
  Status purged = purge_calendar_cache("apple", calendar_id, login.apple_id);
  if (written.ok() && !purged.ok()) return purged;
  return written;
}

Status send_audited_icloud_write(const credentials::ICloudLogin& login, std::string_view href, std::string_view uid,
                                 std::string_view method, std::string_view body,
                                 const std::optional<std::string>& expected, std::string_view calendar_url) {
  std::optional<AuditContext> context = current_audit_context();
  if (!context) return send_icloud_event_write(login, href, method, body, expected, calendar_url);

  AuditedRequest audited;
  audited.resource = std::string(href);
  audited.event_id = std::string(uid);
  if (method == "PUT") {
    audited.intended = Json::object();
    audited.intended["data"] = std::string(body);
  }
  audited.live_record_needs_same_account = true;
  audited.read_state = [&] { return icloud_get_event_resource(login, href); };
  audited.send = [&](const Json& before) -> Result<Json> {
    std::optional<std::string> current;
    if (const std::string* tag = find_text_member(before, "etag")) current = *tag;
    // With expected "a" and a current tag "b", or no expected tag at all, the write is refused
    // before it is sent. A create thus cannot overwrite a resource that already has a tag.
    if (current && (!expected || *expected != *current)) return fail(google::errors::kChangedElsewhere);
    ZARP_TRY_STATUS(send_icloud_event_write(login, href, method, body, current ? current : expected, calendar_url));
    return Json(nullptr);
  };
  audited.read_after = [&](const Result<Json>&) { return icloud_get_event_resource(login, href); };
  Result<Json> done = run_audited_request(*context, audited);
  if (!done.ok()) return std::move(done).failure();
  return ok();
}

}  // namespace zarp::calendar
