// A single-value extended property as Graph sends it back: our marker's id
// and its value.
#pragma once

#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/calendar/outlook/graph_event.h"

namespace zarp::calendar {

inline Json marker(std::string_view name, std::string_view value) {
  return Json{{"id", outlook_marker_id(name)}, {"value", std::string(value)}};
}

}  // namespace zarp::calendar
