/*
 * Decides where a redirect leads and what part of a request goes with it, leaving the parsing of
 * addresses to libcurl. resolve_location has to come first, because follow_redirect expects an
 * absolute target. follow_redirect then builds the next request and asks credentials_may_follow,
 * which compares origins before it consults the policy. A target that cannot be parsed matches no
 * origin and gets no credentials.
 */
#include "redirects.h"

#include <algorithm>
#include <memory>

#include "zarp/base/ascii.h"
#include "zarp/base/curl_library.h"

namespace zarp::net::detail {
namespace {

struct RedirectUrlDeleter {
  void operator()(CURLU* u) const { curl::opened().url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, RedirectUrlDeleter>;

// libcurl allocates the text, so it is copied and then released with libcurl's own free.
std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  if (curl::opened().url_get(url, which, &text, flags) != CURLUE_OK || !text) return std::nullopt;
  std::string out(text);
  curl::opened().free(text);
  return out;
}

Url parse(std::string_view address) {
  Url url(curl::new_url());
  if (!url) return nullptr;
  if (curl::opened().url_set(url.get(), CURLUPART_URL, std::string(address).c_str(), 0) != CURLUE_OK) return nullptr;
  return url;
}

bool is_web_scheme(const std::optional<std::string>& scheme) {
  return scheme && (*scheme == "http" || *scheme == "https");
}

}  // namespace

std::optional<std::string> resolve_location(std::string_view base, std::string_view location) {
  Url url = parse(base);
  if (!url) return std::nullopt;
  // Setting a relative address on a parsed one resolves it (RFC 3986).
  if (curl::opened().url_set(url.get(), CURLUPART_URL, std::string(location).c_str(), CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK)
    return std::nullopt;
  // The flag above lets the parser accept schemes that libcurl does not support, so this check is
  // what limits the result to http and https.
  if (!is_web_scheme(part(url.get(), CURLUPART_SCHEME))) return std::nullopt;
  return part(url.get(), CURLUPART_URL);
}

bool same_origin(std::string_view a, std::string_view b) {
  Url ua = parse(a), ub = parse(b);
  if (!ua || !ub) return false;
  auto origin = [](CURLU* u) {
    return std::make_tuple(part(u, CURLUPART_SCHEME), part(u, CURLUPART_HOST),
                           part(u, CURLUPART_PORT, CURLU_DEFAULT_PORT));
  };
  auto [sa, ha, pa] = origin(ua.get());
  auto [sb, hb, pb] = origin(ub.get());
  return sa && ha && pa && sa == sb && pa == pb && hb && ascii_equal_ignoring_case(*ha, *hb);
}

bool credentials_may_follow(const RedirectPolicy& policy, std::string_view first_url, std::string_view target) {
  if (same_origin(first_url, target)) return true;
  if (!policy.credentials_to) return false;
  Url url = parse(target);
  // Over plain http a credential could be read on the way, whatever host it goes to.
  return url && part(url.get(), CURLUPART_SCHEME) == "https" && policy.credentials_to(target);
}

}  // namespace zarp::net::detail

namespace zarp::net {

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Request follow_redirect(const Request& previous, long status, std::string target, std::string_view first_url) {
  Request next = previous;
  // As browsers do: 303 turns anything but HEAD into GET, 301 and 302 turn
  // POST into GET; 307 and 308 repeat the request as it was.
  const bool to_get =
      (status == 303 && previous.method != "HEAD") || ((status == 301 || status == 302) && previous.method == "POST");
  if (to_get) {
    next.method = "GET";
    next.body.reset();
  }
  auto drop = [&next](auto predicate) {
    next.headers.erase(std::remove_if(next.headers.begin(), next.headers.end(), predicate), next.headers.end());
  };
  // Looks at the body, not at to_get, so a request that had no body to begin with also loses the
  // headers that would describe one.
  if (!next.body) {
    drop([](const Header& h) {
      return ascii_equal_ignoring_case(h.name, "Content-Type") || ascii_equal_ignoring_case(h.name, "Content-Length");
    });
  }
  // The comparison is with the chain's first address, not the previous hop. Headers are removed
  // from the request that becomes the next `previous`, so a chain from A to B and back to A
  // returns without them.
  if (!detail::credentials_may_follow(previous.redirect, first_url, target)) {
    drop([](const Header& h) {
      return ascii_equal_ignoring_case(h.name, "Authorization") || ascii_equal_ignoring_case(h.name, "Cookie");
    });
  }
  next.url = std::move(target);
  return next;
}

}  // namespace zarp::net
