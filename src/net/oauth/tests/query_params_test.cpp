#include <gtest/gtest.h>

#include "zarp/oauth/pkce.h"
#include "zarp/oauth/query_params.h"

namespace zarp::oauth {
namespace {

TEST(QueryParamValue, FindsDecodesAndStops) {
  struct Case {
    const char* target;
    const char* name;
    std::optional<std::string> expected;
  } cases[] = {
      {"/callback?state=s1&code=4%2F0Ab", "code", "4/0Ab"},
      {"/callback?code=a+b", "code", "a+b"},      // plus stays a plus
      {"/callback?code=%zz%4", "code", "%zz%4"},  // bad escapes kept
      {"/callback?code=", "code", ""},
      {"/callback?code=1&code=2", "code", "1"},            // the first pair wins
      {"/callback?x=1=2", "x", "1=2"},                     // after the first "="
      {"/callback?flag&state=s1", "state", std::nullopt},  // pair without "=" ends the search
      {"/callback?&state=s1", "state", std::nullopt},      // an empty pair too
      {"/callback?st%61te=s1", "state", std::nullopt},     // names are not decoded
      {"/callback", "state", std::nullopt},
      {"/favicon.ico", "state", std::nullopt},
      {"/callback?code=%FF", "code", std::nullopt},  // not UTF-8
      {"/callback?state=s1#frag", "state", "s1#frag"},
  };
  for (const auto& c : cases) EXPECT_EQ(query_param_value(c.target, c.name), c.expected) << c.target;
}

TEST(FormQueryPairs, ReadsLikeAFormDecoder) {
  using Pairs = QueryPairs;
  struct Case {
    const char* query;
    Pairs expected;
  } cases[] = {
      {"state=s1&code=4%2F0Ab", {{"state", "s1"}, {"code", "4/0Ab"}}},
      {"code=a+b%2Bc", {{"code", "a b+c"}}},  // "+" is a space, "%2B" a plus
      {"flag&&state=s", {{"flag", ""}, {"state", "s"}}},
      {"st%61te=s=t", {{"state", "s=t"}}},
      {"x=%zz", {{"x", "%zz"}}},
      {"x=%FF", {{"x", "\xEF\xBF\xBD"}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(form_query_pairs(c.query), c.expected) << c.query;
  Pairs pairs = form_query_pairs("error=&state=1&state=2");
  EXPECT_EQ(first_query_value(pairs, "state"), "1");
  EXPECT_EQ(first_query_value(pairs, "error"), "");
  EXPECT_EQ(first_query_value(pairs, "code"), std::nullopt);
}

TEST(Pkce, S256Challenge) {
  // RFC 7636 appendix B.
  EXPECT_EQ(pkce_s256_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

}  // namespace
}  // namespace zarp::oauth
