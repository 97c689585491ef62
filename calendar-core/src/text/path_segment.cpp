/*
 * Refuses path-changing identifiers on their raw bytes, before percent-encoding turns "/" into
 * "%2F" and hides it.
 */
#include "zarp/calendar/text/path_segment.h"

#include "zarp/base/encoding.h"

namespace zarp::calendar {

std::optional<std::string> id_path_segment(std::string_view id) {
  if (id.empty() || id == "." || id == ".." || id.find('/') != std::string_view::npos) return std::nullopt;
  return percent_encode_unreserved(id);
}

}  // namespace zarp::calendar
