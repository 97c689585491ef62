/*
 * Fixes how a page's origin is sorted into the application, its development server, its registered
 * schemes or a remote site. The table passes each origin to classify_origin with or without a
 * development server, and the second test covers the parsing beneath it through origin_of and
 * parse_origin. Whatever matches none of the trusted kinds, "null" and the empty string included,
 * counts as remote.
 */
#include "origin.h"

#include <gtest/gtest.h>

namespace zarp::shell {
namespace {

TEST(Origin, ClassifiesEachKindOfPage) {
  const std::vector<std::string> schemes{"note-image", "zarp-plugin"};
  const std::optional<std::string> dev = "http://localhost:3100/";
  struct Case {
    const char* origin;
    std::optional<std::string> dev;
    OriginKind kind;
  };
  const Case cases[] = {
      {"zarp-app://localhost", std::nullopt, OriginKind::app},
      {"ZARP-APP://LOCALHOST", std::nullopt, OriginKind::app},
      {"zarp-app://evil", std::nullopt, OriginKind::remote},
      {"zarp-app://localhost:8080", std::nullopt, OriginKind::remote},
      {"http://localhost:3100", dev, OriginKind::dev_server},
      {"http://localhost:3100", std::nullopt, OriginKind::remote},  // release build: no dev server
      {"http://localhost:3101", dev, OriginKind::remote},
      {"https://localhost:3100", dev, OriginKind::remote},
      {"http://localhost", dev, OriginKind::remote},
      {"note-image://localhost", std::nullopt, OriginKind::app_scheme},
      {"zarp-plugin://some-plugin", std::nullopt, OriginKind::app_scheme},
      {"vault-file://localhost", std::nullopt, OriginKind::remote},  // not registered here
      {"https://example.com", dev, OriginKind::remote},
      {"null", dev, OriginKind::remote},
      {"", dev, OriginKind::remote},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_origin(c.origin, c.dev, schemes), c.kind) << c.origin;
}

TEST(Origin, DefaultPortsAreTheSameOrigin) {
  const std::optional<std::string> dev = "https://dev.example:443/app/";
  // 443 is the default port of https, so writing it out changes nothing, and the path /app/ plays
  // no part.
  EXPECT_EQ(classify_origin("https://dev.example", dev, {}), OriginKind::dev_server);
  EXPECT_EQ(origin_of("http://Example.com:80/a/b?c"), "http://example.com");
  EXPECT_EQ(origin_of("http://localhost:3100/"), "http://localhost:3100");
  EXPECT_EQ(origin_of("http://user:pw@host:81/"), "http://host:81");
  EXPECT_EQ(origin_of("not a url"), "null");
  // 99999 exceeds the largest port, 65535, and "12ab" is refused whole instead of being read as
  // 12.
  EXPECT_FALSE(parse_origin("http://host:99999"));
  EXPECT_FALSE(parse_origin("http://host:12ab"));
}

}  // namespace
}  // namespace zarp::shell
