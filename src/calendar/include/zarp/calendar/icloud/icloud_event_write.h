// Writes of iCloud event resources: one conditional PUT or DELETE with the
// calendar's cached rows dropped before and after it, and the same write
// inside an audited save or delete, where it follows the audit protocol with
// the resource's state ({"etag", "data"}) read before and after.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"
#include "zarp/credentials/calendar_credentials.h"

namespace zarp::calendar {

namespace errors {
inline constexpr const char* kIcloudWriteRefused = "iCloud 拒绝了日程写入";
}  // namespace errors

// PUT of `body` or DELETE, with If-Match `version`, or If-None-Match: *
// without one. A DELETE of a resource already gone succeeds.
Status send_icloud_event_write(const credentials::ICloudLogin& login, std::string_view url, std::string_view method,
                               std::string_view body, const std::optional<std::string>& version,
                               std::string_view calendar_id);

// The write of an iCloud save or delete: plain outside an audited write,
// audited inside one. `expected` is the version the caller read (none for a
// create); a resource whose version moved since is not written.
Status send_audited_icloud_write(const credentials::ICloudLogin& login, std::string_view href, std::string_view uid,
                                 std::string_view method, std::string_view body,
                                 const std::optional<std::string>& expected, std::string_view calendar_url);

}  // namespace zarp::calendar
