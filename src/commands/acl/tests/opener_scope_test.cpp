/*
 * Checks the compiled URL scope by example and by its exact patterns, then uses a small scope of
 * its own for denials, which the compiled one lacks.
 */
#include "zarp/acl/opener_scope.h"

#include <gtest/gtest.h>

namespace zarp::acl {
namespace {

TEST(OpenerScopeTest, CompiledScopeAllowsMailTelephoneAndWebLinksOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"mailto:", true},
      {"mailto:someone@example.com?subject=Hi", true},
      {"tel:", true},
      {"tel:+41441234567", true},
      {"http://example.com", true},
      {"http://localhost:8080/a/b", true},
      {"https://example.com/path/to?q=1&r=a%20b#frag", true},
      {"file:///etc/passwd", false},
      {"ftp://example.com/file", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"javascript:alert(1)", false},
      {"zarp-app://localhost/", false},
      {"vault-file://localhost/x", false},
      {"mailto", false},
      {"http:/example.com", false},
      {" https://example.com", false},
      {"HTTPS://EXAMPLE.COM", false},  // patterns are literal and case-sensitive
      {"", false},
  };
  for (auto [url, ok] : cases) EXPECT_EQ(opener_url_allowed(url), ok) << url;
}

TEST(OpenerScopeTest, CompiledScopeHasFourAllowPatternsInOrderAndNoDeny) {
  const UrlScope& s = opener_url_scope();
  // Copies the span into a vector because std::span has no equality operator; the comparison also
  // fixes the order.
  EXPECT_EQ(std::vector<std::string_view>(s.allow.begin(), s.allow.end()),
            (std::vector<std::string_view>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(s.deny.empty());
}

TEST(OpenerScopeTest, DenyPatternsWinOverAllowPatterns) {
  const std::string_view allow[] = {"https://*"};
  const std::string_view deny[] = {"https://evil.example/*"};
  const UrlScope scope{allow, deny};
  // Both URLs match the allow pattern, so the deny pattern alone makes the difference.
  EXPECT_TRUE(url_in_scope(scope, "https://good.example/a"));
  EXPECT_FALSE(url_in_scope(scope, "https://evil.example/a"));
  EXPECT_FALSE(url_in_scope(UrlScope{}, "https://good.example/a"));  // nothing allowed
}

// Only the wording is checked: the function builds the text for any URL without consulting the
// scope.
TEST(OpenerScopeTest, RefusalTextNamesTheUrl) {
  EXPECT_EQ(opener_refusal_text("file:///etc/passwd"), "Not allowed to open url file:///etc/passwd");
}

}  // namespace
}  // namespace zarp::acl
