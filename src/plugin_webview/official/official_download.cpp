// One bounded download from the official source. A redirect is a failure,
// not a hop: every address the host fetches must be one it checked.
#include <atomic>

#include "zarp/net/http.h"
#include "zarp/plugin_webview/official.h"

namespace zarp::plugin_webview {

Result<std::string> download_official(const std::string& url) {
  net::Request request;
  request.url = url;
  request.total_timeout = std::chrono::seconds(15);
  request.max_redirects = 0;
  std::string body;
  bool too_large = false;
  request.body_sink = [&](const net::Reply& head, std::string_view piece) {
    if (body.empty()) {
      if (auto declared = head.header("Content-Length")) {
        std::uint64_t length = 0;
        for (char c : *declared) {
          if (c < '0' || c > '9' || length > kMaxEnvelopeBytes) break;
          length = length * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (length > kMaxEnvelopeBytes) too_large = true;
      }
    }
    if (too_large || body.size() + piece.size() > kMaxEnvelopeBytes) {
      too_large = true;
      return false;
    }
    body.append(piece);
    return true;
  };
  net::Outcome outcome = net::send(request);
  if (too_large) return fail(std::string(errors::kOfficialTooLarge));
  const auto* reply = std::get_if<net::Reply>(&outcome);
  if (reply == nullptr || reply->status < 200 || reply->status > 299)
    return fail(std::string(errors::kOfficialNetwork));
  return body;
}

}  // namespace zarp::plugin_webview
