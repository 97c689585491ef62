/*
 * Parses URL texts and compares the results with their expected forms. The main table drives
 * parse_url, with a base where a row names one, checks href, and parses that href again to show it
 * is stable. Two smaller tests read the separate fields and compare origins, which shows what the
 * joined text hides, such as an absent port against the default in use.
 */
#include "zarp/calendar/text/url.h"

#include <gtest/gtest.h>

namespace zarp::calendar {
namespace {

// An absent base means the input must stand alone, and an absent href marks a row that has to
// fail. An empty input is a case of its own: it fails alone but parses against a base.
struct HrefCase {
  std::string_view input;
  std::optional<std::string_view> base;
  std::optional<std::string_view> href;  // nothing: does not parse
};

TEST(ParseUrl, SerialisesLikeTheUrlStandard) {
  const std::vector<HrefCase> cases = {
      // scheme and host case, default ports, empty path
      {"HTTPS://Zoom.US:443/j/1", {}, "https://zoom.us/j/1"},
      {"http://example.com:80", {}, "http://example.com/"},
      {"https://example.com:8443", {}, "https://example.com:8443/"},
      {"https://h:0443/", {}, "https://h/"},
      {"https://h:/", {}, "https://h/"},
      {"https://a.b.c./", {}, "https://a.b.c./"},
      {"  https://exa\tmple.com/\n ", {}, "https://example.com/"},
      {"https:example.com", {}, "https://example.com/"},
      {"https:/\\example.com\\a\\b", {}, "https://example.com/a/b"},
      // dot segments, including percent-encoded ones
      {"https://h/a/./b/../c", {}, "https://h/a/c"},
      {"https://h/%2e%2E/x", {}, "https://h/x"},
      {"https://h/a/..", {}, "https://h/"},
      // percent-encoding per component
      {"https://example.com/a b?c d#e f", {}, "https://example.com/a%20b?c%20d#e%20f"},
      {"https://example.com/?'", {}, "https://example.com/?%27"},
      {"foo://x/?'", {}, "foo://x/?'"},
      {"https://h/ü?ü#ü", {}, "https://h/%C3%BC?%C3%BC#%C3%BC"},
      {"https://h/{}`^|", {}, "https://h/%7B%7D%60^|"},
      // credentials
      {"https://us er:p@ss@h/", {}, "https://us%20er:p%40ss@h/"},
      {"https://@h/", {}, "https://h/"},
      {"https://u:@h/", {}, "https://u@h/"},
      // hosts
      {"https://ex%41mple.com/", {}, "https://example.com/"},
      {"https://münchen.de/", {}, "https://xn--mnchen-3ya.de/"},
      {"https://xn--ls8h.la/", {}, "https://xn--ls8h.la/"},
      {"https://EXAMPLE。com/", {}, "https://example.com/"},
      {"http://0x7f.1/", {}, "http://127.0.0.1/"},
      {"http://127.1/", {}, "http://127.0.0.1/"},
      {"http://4294967295/", {}, "http://255.255.255.255/"},
      {"https://[0:0:0:0:0:0:0:1]:8080/x", {}, "https://[::1]:8080/x"},
      {"https://[1:0:0:2::3:0]/", {}, "https://[1::2:0:0:3:0]/"},
      {"https://[::ffff:192.168.0.1]/", {}, "https://[::ffff:c0a8:1]/"},
      // non-special schemes
      {"mailto:Someone@Example.com", {}, "mailto:Someone@Example.com"},
      {"foo://Host/p/./q/../r", {}, "foo://Host/p/r"},
      {"foo:/.//p", {}, "foo:/.//p"},
      // failures
      {"", {}, {}},
      {"//x", {}, {}},
      {"https://", {}, {}},
      {"https://user@", {}, {}},
      {"https://exa mple.com", {}, {}},
      {"https://exa%00mple.com", {}, {}},
      {"https://h:65536/", {}, {}},
      {"https://h:12a/", {}, {}},
      {"http://192.168.0.257/", {}, {}},
      {"http://1.2.3.4.5/", {}, {}},
      {"http://foo.09/", {}, {}},
      {"https://[::1/", {}, {}},
      {"https://[1:2:3:4:5:6:7:8:9]/", {}, {}},
      {"https://xn--a.com/", {}, {}},
      {"foo://h\\a", {}, {}},
      {"file:///etc/passwd", {}, {}},
      // references against a base
      {"d", "https://h.example/a/b/c?q#f", "https://h.example/a/b/d"},
      {"../d", "https://h.example/a/b/c?q#f", "https://h.example/a/d"},
      {"../../../../d", "https://h.example/a/b/c", "https://h.example/d"},
      {"/x", "https://h.example:8443/a/b", "https://h.example:8443/x"},
      {"//other.example/y", "https://h.example/a", "https://other.example/y"},
      {"?z", "https://h.example/a/b/c?q#f", "https://h.example/a/b/c?z"},
      {"#g", "https://h.example/a/b/c?q#f", "https://h.example/a/b/c?q#g"},
      {"", "https://h.example/a/b/c?q#f", "https://h.example/a/b/c?q"},
      {"https:rel", "https://h.example/a/b", "https://h.example/a/rel"},
      {"http:rel", "https://h.example/a/b", "http://rel/"},
      {"HTTPS://Other.Example/calendars/", "https://h.example/a", "https://other.example/calendars/"},
      {"\\\\evil.example/x", "https://h.example/a", "https://evil.example/x"},
      {"#frag", "mailto:x", "mailto:x#frag"},
      {"rel", "mailto:x", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " against " + std::string(c.base.value_or("(none)")));
    std::optional<Url> base;
    if (c.base) {
      base = parse_url(*c.base);
      // Without this stop a base that failed to parse would be passed on as null and the row
      // tested as an absolute URL.
      ASSERT_TRUE(base);
    }
    auto url = parse_url(c.input, base ? &*base : nullptr);
    // Ends the test on a mismatch, so below a parsed url also has an expected href to dereference.
    ASSERT_EQ(url.has_value(), c.href.has_value()) << (url ? url->href() : "");
    if (url) {
      EXPECT_EQ(url->href(), *c.href);
      // The serialised form parses back to itself.
      auto again = parse_url(url->href());
      ASSERT_TRUE(again);
      EXPECT_EQ(again->href(), url->href());
    }
  }
}

TEST(ParseUrl, Components) {
  auto url = parse_url("https://User:Pw@Teams.Microsoft.com:444/l/meetup-join/x?a=1#f");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "User");
  EXPECT_EQ(url->password, "Pw");
  // The host is lowered, while user name and password keep their case.
  EXPECT_EQ(url->host, "teams.microsoft.com");
  EXPECT_EQ(url->port, 444);
  EXPECT_EQ(url->pathname(), "/l/meetup-join/x");
  EXPECT_EQ(url->query, "a=1");
  EXPECT_EQ(url->fragment, "f");

  auto plain = parse_url("https://h");
  ASSERT_TRUE(plain);
  // No port was written, so the field is empty and effective_port supplies the https default.
  EXPECT_EQ(plain->port, std::nullopt);
  EXPECT_EQ(plain->effective_port(), 443);
  EXPECT_EQ(plain->query, std::nullopt);  // absent, not empty
  // A bare "?" gives a present but empty query, and href keeps the mark.
  auto empty_query = parse_url("https://h/?");
  ASSERT_TRUE(empty_query);
  EXPECT_EQ(empty_query->query, "");
  EXPECT_EQ(empty_query->href(), "https://h/?");
}

TEST(SameOrigin, ComparesSchemeHostAndEffectivePort) {
  // Dereferences unchecked, so the texts passed here must parse.
  auto u = [](std::string_view s) { return *parse_url(s); };
  // Equal although written differently: H is lowered, 443 is the https default, and path and query
  // do not count.
  EXPECT_TRUE(same_origin(u("https://h/a"), u("https://H:443/b?x")));
  EXPECT_FALSE(same_origin(u("https://h/"), u("https://h:8443/")));
  EXPECT_FALSE(same_origin(u("https://h/"), u("http://h/")));
  EXPECT_FALSE(same_origin(u("https://h/"), u("https://h.evil/")));
}

}  // namespace
}  // namespace zarp::calendar
