// A provider's identifier as one segment of a request path. Percent-encoding
// keeps "." and ".." as they are, and a URL parser (or the server) reads
// them as "this folder" and "the folder above": an identifier "..", put
// into ".../calendars/<id>/events", would address another resource. Such
// identifiers, the empty one and any holding "/" are refused instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarp::calendar {

// The identifier percent-encoded (every byte but A-Z a-z 0-9 - . _ ~), or
// nothing for "", ".", ".." and an identifier that holds "/".
std::optional<std::string> id_path_segment(std::string_view id);

}  // namespace zarp::calendar
