// libcurl's failures turned into the client's transport-failure classes.
#pragma once

#include <curl/curl.h>

#include <string_view>

#include "zarp/net/http.h"

namespace zarp::net::detail {

// `detail`: libcurl's error buffer (may be empty); `os_errno`: CURLINFO_OS_ERRNO;
// `https`: the exchange was over TLS.
TransportFailure classify_curl_failure(CURLcode code, std::string_view detail, long os_errno, bool https);

}  // namespace zarp::net::detail
