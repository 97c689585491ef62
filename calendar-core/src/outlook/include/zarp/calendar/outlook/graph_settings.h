// Microsoft's published Graph addresses (build settings, see CMakeLists.txt).
#pragma once

#include <string_view>

namespace zarp::calendar {

inline constexpr std::string_view kGraphBaseUrl = ZARP_GRAPH_BASE_URL;  // ends in "/v1.0"
inline constexpr std::string_view kGraphHost = ZARP_GRAPH_HOST;
inline constexpr std::string_view kGraphResource = ZARP_GRAPH_RESOURCE;  // https://host/

}  // namespace zarp::calendar
