// Every URL that parses serialises to a text that parses back to itself,
// also when resolved against a base.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "zarp/calendar/text/url.h"

using zarp::calendar::parse_url;

static void check_round_trip(const std::optional<zarp::calendar::Url>& url) {
  if (!url) return;
  const std::string href = url->href();
  auto again = parse_url(href);
  if (!again || again->href() != href) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_round_trip(parse_url(input));
  static const auto base = parse_url("https://user@example.com:8443/a/b/c?q=1#f");
  check_round_trip(parse_url(input, &*base));
  return 0;
}
