// Host parsing of the URL parser: IPv6, IPv4, opaque hosts and domains.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zarp::calendar::url_detail {

// The serialised host, or nothing when `input` is not a valid host.
// `special` selects the domain rules of http(s)/ws(s)/ftp over opaque hosts.
std::optional<std::string> parse_host(std::string_view input, bool special);

// Percent-decodes %XX triplets; other bytes stay.
std::string percent_decode(std::string_view input);

}  // namespace zarp::calendar::url_detail
