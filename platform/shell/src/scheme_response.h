// Finishing a URI scheme request with a full HTTP-like response.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <utility>
#include <vector>

namespace zarp::shell {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Main thread only.
void finish_request(WebKitURISchemeRequest* request, int status, const std::string& mime, const Headers& headers,
                    std::string body);

// Request headers as pairs, in order.
Headers request_headers(WebKitURISchemeRequest* request);
// The first value of a request header, "" when absent.
std::string request_header(WebKitURISchemeRequest* request, const char* name);
// The request body, at most `limit` bytes read ("" when there is none).
std::string request_body(WebKitURISchemeRequest* request, std::size_t limit);

}  // namespace zarp::shell
