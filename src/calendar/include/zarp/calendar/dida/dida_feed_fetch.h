// The download of a Dida365 subscription feed: conditional (ETag and
// Last-Modified), redirects followed here and checked to stay on the
// service's https domain, body bounded one byte above the largest feed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "zarp/base/result.h"

namespace zarp::calendar {

inline constexpr int kDidaMaxRequests = 4;  // the first and up to 3 redirects
inline constexpr size_t kDidaBodyReadLimit = 8388609;

struct DidaFeedBody {
  std::shared_ptr<const std::string> body;
  std::optional<std::string> etag;
  std::optional<std::string> last_modified;
};
struct DidaFeedNotModified {};
using DidaFeedDownload = std::variant<DidaFeedNotModified, DidaFeedBody>;

Result<DidaFeedDownload> fetch_dida_feed(std::string_view link, const std::optional<std::string>& etag,
                                         const std::optional<std::string>& last_modified);

}  // namespace zarp::calendar
