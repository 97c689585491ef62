#include "zarp/cloud_auth/config.h"

#include <gtest/gtest.h>

#include "zarp/base/encoding.h"

namespace zarp::cloud_auth {
namespace {

TEST(CloudOrigin, KeepsSchemeHostAndAPortThatIsNotTheDefault) {
  struct Case {
    const char* input;
    const char* origin;  // nullptr: CLOUD_INVALID_URL
  } cases[] = {
      {"https://api.example.com/", "https://api.example.com"},
      {"  https://api.example.com  ", "https://api.example.com"},
      {"https://api.example.com:443", "https://api.example.com"},
      {"https://API.Example.com:8443", "https://api.example.com:8443"},
      {"http://localhost:8787", "http://localhost:8787"},
      {"http://127.0.0.1:54321/", "http://127.0.0.1:54321"},
      {"http://[::1]:9000", "http://[::1]:9000"},
      {"http://api.example.com", nullptr},
      {"http://127.0.0.2", nullptr},
      {"https://api.example.com/v1", nullptr},
      {"https://api.example.com/?x=1", nullptr},
      {"https://api.example.com/#top", nullptr},
      {"https://user@api.example.com", nullptr},
      {"https://:pw@api.example.com", nullptr},
      {"ftp://api.example.com", nullptr},
      {"", nullptr},
      {"not a url", nullptr},
  };
  for (const Case& c : cases) {
    Result<std::string> origin = cloud_origin(c.input);
    if (c.origin == nullptr) {
      ASSERT_FALSE(origin.ok()) << c.input;
      EXPECT_EQ(origin.error(), "CLOUD_INVALID_URL") << c.input;
    } else {
      ASSERT_TRUE(origin.ok()) << c.input;
      EXPECT_EQ(origin.value(), c.origin) << c.input;
    }
  }
}

std::string legacy_key(const std::string& payload, bool padded = false) {
  std::string middle = base64url_encode_nopad(payload);
  if (padded) middle += "==";
  return "eyJhbGciOiJIUzI1NiJ9." + middle + ".signature";
}

TEST(PublishableKey, AdmitsThePrefixedKeyOf21BytesOrALegacyAnonymousKey) {
  struct Case {
    std::string key;
    bool admitted;
  } cases[] = {
      {"sb_publishable_123456", true},  // exactly 21 bytes
      {"sb_publishable_12345", false},  // 20 bytes
      {"  sb_publishable_abcdef\t", true},
      {"sb_publishable_abc\ndef", false},
      {"sb_publishable_abc\xC2\x85"
       "def",
       false},  // a C1 control (NEL)
      {"sb_secret_1234567890abc", false},
      {legacy_key(R"({"role":"anon","iss":"supabase"})"), true},
      {legacy_key(R"({"role":"service_role"})"), false},
      {legacy_key(R"({"role":"anon"})", true), false},
      {legacy_key(R"({"role":"anon"})") + ".extra", false},
      {legacy_key(R"(["anon"])"), false},
      {"", false},
      {"sb_publishable_" + std::string(16370, 'x'), false},  // 16,385 bytes
  };
  for (const Case& c : cases) EXPECT_EQ(publishable_key(c.key).has_value(), c.admitted) << c.key.substr(0, 60);
  EXPECT_EQ(publishable_key("  sb_publishable_abcdef\t").value(), "sb_publishable_abcdef");
}

TEST(CloudConfigNormalize, ChecksTheOriginsBeforeTheKey) {
  CloudConfig empty;
  EXPECT_EQ(cloud_config_normalize(empty).error(), "CLOUD_INVALID_URL");
  CloudConfig no_key{"https://api.example.com/", "https://auth.example.com", ""};
  EXPECT_EQ(cloud_config_normalize(no_key).error(), "CLOUD_PUBLIC_KEY_REQUIRED");
  CloudConfig good{"https://api.example.com/", " https://auth.example.com:443 ", " sb_publishable_abcdef "};
  EXPECT_EQ(cloud_config_normalize(good).value(),
            (CloudConfig{"https://api.example.com", "https://auth.example.com", "sb_publishable_abcdef"}));
}

TEST(CloudConfigText, NeedsThreeTextsAndIgnoresOtherKeys) {
  EXPECT_TRUE(cloud_config_from_text(R"({"backendUrl":"a","supabaseUrl":"b","publishableKey":"c","x":1})").ok());
  for (const char* bad : {R"({"backendUrl":"a","supabaseUrl":"b"})",
                          R"({"backendUrl":1,"supabaseUrl":"b","publishableKey":"c"})", "[]", "not json"})
    EXPECT_EQ(cloud_config_from_text(bad).error(), "CLOUD_INVALID_CONFIG") << bad;
  EXPECT_EQ(dump_json(cloud_config_json(CloudConfig{"a", "b", "c"})),
            R"({"backendUrl":"a","supabaseUrl":"b","publishableKey":"c"})");
}

TEST(CloudUserId, LowerCasesAnIdentifierAndRefusesTheRest) {
  auto user = [](Json id) {
    Json u = Json::object();
    u["id"] = std::move(id);
    return u;
  };
  EXPECT_EQ(cloud_user_id(user("0A1B2C3D-0000-4000-8000-00000000000A")).value(),
            "0a1b2c3d-0000-4000-8000-00000000000a");
  Json anonymous = user("0a1b2c3d-0000-4000-8000-00000000000a");
  anonymous["is_anonymous"] = true;
  for (const Json& bad : {user("00000000-0000-0000-0000-000000000000"), user("{0a1b2c3d-0000-4000-8000-00000000000a}"),
                          user("0a1b2c3d00000-4000-8000-00000000000a"), user("0a1b2c3d-0000-4000-8000-00000000000g"),
                          user(7), Json::object(), Json("0a1b2c3d-0000-4000-8000-00000000000a"), anonymous})
    EXPECT_EQ(cloud_user_id(bad).error(), "CLOUD_INVALID_SESSION") << bad.dump();
}

}  // namespace
}  // namespace zarp::cloud_auth
