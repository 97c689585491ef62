// The official source's trust checks with a real key and real signatures
// made by the openssl program: the settings, the envelope, the signature
// (one changed byte, the other document's prefix, an S at or above the group
// order), the catalog rules at their edges and the official package profile.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>

#include "official_signer.h"
#include "zarp/base/encoding.h"
#include "zarp/base/json.h"
#include "zarp/plugin_webview/official.h"

namespace zarp::plugin_webview {
namespace {

// Checks the verifiers by signing texts with a real key and comparing each outcome with an
// expected error constant. The fixture makes one signer for the whole suite, and its helpers build
// catalog texts that a test signs and hands to the verifier. Most tests are tables that start from
// an accepted input and change one thing, so the expected error points at one rule. Time is passed
// in as this fixed number of milliseconds, which keeps the expiry edges exact.
constexpr std::uint64_t kNow = 1'760'000'000'000;
const std::string kHex(64, 'a');

// The folder and the signer are made once and shared by the tests, so all signatures come from the
// same key. Tests must leave both as they found them.
class OfficialTrust : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/zarp-plugin-official-XXXXXX";
    folder_ = new std::filesystem::path(mkdtemp(pattern));
    signer_ = new testing::OfficialSigner(*folder_ / "signer");
  }
  static void TearDownTestSuite() {
    // The path object is still needed to remove the tree, so it is deleted last.
    std::filesystem::remove_all(*folder_);
    delete signer_;
    delete folder_;
  }

  // Returns the payload as text, not as a value, because the signature covers exact bytes. A test
  // must sign and send this same string.
  static std::string catalog_text(std::uint64_t expires, const Json& releases) {
    Json catalog = Json::object();
    catalog["schemaVersion"] = 1;
    catalog["pluginId"] = "zarp.countdown";
    catalog["expiresAt"] = expires;
    catalog["releases"] = releases;
    return dump_json(catalog);
  }
  // The defaults form an acceptable release, so a case spells out only the part it wants to break.
  static Json release(std::string version, std::string sha = kHex) {
    return Json{{"version", version}, {"url", "https://plugins.example/c.json"}, {"sha256", sha}};
  }
  static Json one_release() { return Json::array({release("1.0.0")}); }

  // Plain static pointers, because the objects exist only between SetUpTestSuite and
  // TearDownTestSuite; both are null before that.
  static std::filesystem::path* folder_;
  static testing::OfficialSigner* signer_;
};

std::filesystem::path* OfficialTrust::folder_ = nullptr;
testing::OfficialSigner* OfficialTrust::signer_ = nullptr;

TEST_F(OfficialTrust, SourceSettings) {
  const std::string key = signer_->public_key_base64();
  struct Case {
    const char* name;
    OfficialSettings settings;
    std::string_view error;  // empty: accepted
  };
  // A raw key is 32 bytes, so 31 and 33 are the nearest wrong lengths. In base64, 32 bytes take 44
  // characters, the last being "="; keeping 43 removes just the padding, and that is refused too.
  // A bad key counts as unconfigured, while a bad address has its own error.
  const std::vector<Case> cases = {
      {"empty settings", {"", ""}, errors::kOfficialUnconfigured},
      {"no key", {"https://plugins.example", ""}, errors::kOfficialUnconfigured},
      {"http origin", {"http://plugins.example", key}, errors::kOfficialInvalidOrigin},
      {"user in origin", {"https://me@plugins.example", key}, errors::kOfficialInvalidOrigin},
      {"password in origin", {"https://me:pw@plugins.example", key}, errors::kOfficialInvalidOrigin},
      {"fragment in origin", {"https://plugins.example/#x", key}, errors::kOfficialInvalidOrigin},
      {"31-byte key", {"https://plugins.example", base64_encode(std::string(31, 'k'))}, errors::kOfficialUnconfigured},
      {"33-byte key", {"https://plugins.example", base64_encode(std::string(33, 'k'))}, errors::kOfficialUnconfigured},
      {"key without padding", {"https://plugins.example", key.substr(0, 43)}, errors::kOfficialUnconfigured},
      {"path and query are free", {"https://plugins.example:8443/a/catalog.json?x=1", key}, ""},
  };
  for (const Case& c : cases) {
    auto source = official_source_from(c.settings);
    if (c.error.empty()) {
      ASSERT_TRUE(source.ok()) << c.name << ": " << source.error();
      EXPECT_EQ(source->key, signer_->public_key());
    } else {
      ASSERT_FALSE(source.ok()) << c.name;
      EXPECT_EQ(source.error(), c.error) << c.name;
    }
  }
  // This build names no source.
  EXPECT_EQ(official_source().error(), errors::kOfficialUnconfigured);
}

TEST_F(OfficialTrust, SignedCatalogIsAcceptedAndEveryAlterationRefused) {
  const std::string payload = catalog_text(kNow + 1000, one_release());
  const std::string text = signer_->envelope(kCatalogPrefix, payload);
  // The unaltered envelope must pass first; otherwise the refusals below would prove nothing.
  auto catalog = verify_official_catalog(text, signer_->public_key(), kNow);
  ASSERT_TRUE(catalog.ok()) << catalog.error();
  EXPECT_EQ(catalog->releases.at(0).version, "1.0.0");

  const Json envelope = Json::parse(text);
  // Wraps the given payload and signature texts without signing again, so a mismatch between them
  // reaches the verifier.
  auto with = [&](std::string payload_text, std::string signature) {
    Json e = Json::object();
    e["payload"] = payload_text;
    e["signature"] = signature;
    return dump_json(e);
  };
  // Decoded to the raw 64 bytes, of which the first 32 are the point R and the last 32 the number
  // S.
  const std::string signature = base64_decode(envelope["signature"].get<std::string>()).value();
  std::string flipped = signature;
  // Index 10 lies in the R half. XOR with 1 changes the byte whatever its value was, which writing
  // a fixed value would not ensure.
  flipped[10] = static_cast<char>(flipped[10] ^ 1);
  // S + L: the same point equation holds, but S is no longer below the order.
  std::string high_s = signature;
  // Stored with the least significant byte first, the same order as S, so the loop below can add
  // the two from index 0 upward.
  static constexpr unsigned char kOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                               0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};
  unsigned carry = 0;
  // Adds byte by byte with a carry. For example 0xff + 0xed is 0x1ec: 0xec is stored and 1 is
  // carried to the next byte. The cast to unsigned char matters, since a negative char would spoil
  // the sum.
  for (int i = 0; i < 32; ++i) {
    const unsigned sum = static_cast<unsigned char>(high_s[32 + i]) + kOrder[i] + carry;
    high_s[32 + i] = static_cast<char>(sum & 0xff);
    carry = sum >> 8;
  }
  // A carry left over would mean that the sum did not fit in 32 bytes and had wrapped to some
  // other number, so the case would no longer test S + L.
  ASSERT_EQ(carry, 0u);
  std::string spaced = payload;
  // The space goes right after the opening brace. The JSON value stays the same but the signed
  // bytes differ, so the check must run on the text as received.
  spaced.insert(1, " ");

  struct Case {
    const char* name;
    std::string text;
    std::string_view error;
  };
  // Two kinds of refusal are kept apart: an envelope of the wrong shape is an invalid package,
  // while a well-formed one whose signature does not hold, or cannot be decoded, is a signature
  // error. The third-member case cuts off the closing brace and writes its own, so the text
  // remains valid JSON.
  const std::vector<Case> cases = {
      {"one changed payload byte (white space)", with(spaced, base64_encode(signature)), errors::kOfficialSignature},
      {"one changed signature byte", with(payload, base64_encode(flipped)), errors::kOfficialSignature},
      {"S at or above the group order", with(payload, base64_encode(high_s)), errors::kOfficialSignature},
      {"signed with the package prefix", signer_->envelope(kPackagePrefix, payload), errors::kOfficialSignature},
      {"signature of 63 bytes", with(payload, base64_encode(signature.substr(0, 63))), errors::kOfficialSignature},
      {"signature not base64", with(payload, "!!"), errors::kOfficialSignature},
      {"third envelope member", text.substr(0, text.size() - 1) + R"(,"note":1})", errors::kOfficialInvalidPackage},
      {"payload twice", R"({"payload":"{}","payload":"{}","signature":""})", errors::kOfficialInvalidPackage},
      {"trailing text", text + "x", errors::kOfficialInvalidPackage},
  };
  for (const Case& c : cases) {
    auto result = verify_official_catalog(c.text, signer_->public_key(), kNow);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
  }
  // The array form of the envelope is the same record.
  const std::string as_array =
      dump_json(Json::array({envelope["payload"].get<std::string>(), envelope["signature"].get<std::string>()}));
  EXPECT_TRUE(verify_official_catalog(as_array, signer_->public_key(), kNow).ok());
}

TEST_F(OfficialTrust, CatalogRules) {
  Json many = Json::array();
  // Gives 32 different versions, "1.0.0" to "1.0.31". The extra "2.0.0" below is new as well, so
  // the 33-release case fails on the count and not on a repeat.
  for (int i = 0; i < 32; ++i) many.push_back(release("1.0." + std::to_string(i)));
  Json too_many = many;
  too_many.push_back(release("2.0.0"));
  Json with_extra = one_release();
  with_extra[0]["notes"] = "x";
  struct Case {
    const char* name;
    std::string payload;
    std::string_view error;  // empty: accepted
  };
  // Expiry must be later than now: kNow is refused and kNow + 1 passes, while the far limit itself
  // is still accepted. The hand-written payloads use 1760000000001, which is kNow + 1, so their
  // expiry is fine. The unknown catalog member comes with an empty release list, yet the expected
  // error is the one for shape, so the shape is judged before the catalog rules.
  const std::vector<Case> cases = {
      {"expires now", catalog_text(kNow, one_release()), errors::kOfficialCatalogInvalid},
      {"31 days ahead", catalog_text(kNow + kMaxCatalogValidityMs, one_release()), ""},
      {"31 days and 1 ms", catalog_text(kNow + kMaxCatalogValidityMs + 1, one_release()),
       errors::kOfficialCatalogInvalid},
      {"32 releases", catalog_text(kNow + 1, many), ""},
      {"33 releases", catalog_text(kNow + 1, too_many), errors::kOfficialCatalogInvalid},
      {"no release", catalog_text(kNow + 1, Json::array()), errors::kOfficialCatalogInvalid},
      {"same version twice", catalog_text(kNow + 1, Json::array({release("1.0.0"), release("1.0.0")})),
       errors::kOfficialCatalogInvalid},
      {"neighbouring versions", catalog_text(kNow + 1, Json::array({release("1.0.0"), release("1.0.1")})), ""},
      {"leading zero", catalog_text(kNow + 1, Json::array({release("01.0.0")})), errors::kOfficialCatalogInvalid},
      {"two parts", catalog_text(kNow + 1, Json::array({release("1.0")})), errors::kOfficialCatalogInvalid},
      {"suffix", catalog_text(kNow + 1, Json::array({release("1.0.0-beta")})), errors::kOfficialCatalogInvalid},
      {"upper-case sha256", catalog_text(kNow + 1, Json::array({release("1.0.0", std::string(64, 'F'))})), ""},
      {"short sha256", catalog_text(kNow + 1, Json::array({release("1.0.0", std::string(63, 'a'))})),
       errors::kOfficialCatalogInvalid},
      {"unknown release member", catalog_text(kNow + 1, with_extra), errors::kOfficialInvalidPackage},
      {"unknown catalog member",
       R"({"schemaVersion":1,"pluginId":"zarp.countdown","expiresAt":1760000000001,"releases":[],"x":1})",
       errors::kOfficialInvalidPackage},
      {"schema 2",
       R"({"schemaVersion":2,"pluginId":"zarp.countdown","expiresAt":1760000000001,"releases":[)" +
           dump_json(release("1.0.0")) + "]}",
       errors::kOfficialCatalogInvalid},
      {"other plugin",
       R"({"schemaVersion":1,"pluginId":"dev.x","expiresAt":1760000000001,"releases":[)" + dump_json(release("1.0.0")) +
           "]}",
       errors::kOfficialCatalogInvalid},
  };
  for (const Case& c : cases) {
    // Each payload gets its own valid signature, so a refusal comes from the content and not from
    // the signature check.
    auto result = verify_official_catalog(signer_->envelope(kCatalogPrefix, c.payload), signer_->public_key(), kNow);
    if (c.error.empty()) {
      EXPECT_TRUE(result.ok()) << c.name << ": " << result.error();
    } else {
      ASSERT_FALSE(result.ok()) << c.name;
      EXPECT_EQ(result.error(), c.error) << c.name;
    }
  }
}

TEST_F(OfficialTrust, OfficialPackageProfile) {
  const std::string good = testing::countdown_package_text("1.2.0");
  auto package = verify_official_package(signer_->envelope(kPackagePrefix, good), signer_->public_key());
  ASSERT_TRUE(package.ok()) << package.error();
  EXPECT_EQ(package->manifest.version, "1.2.0");

  // Parses a fresh copy of the good package for each edit, so changes do not pile up from case to
  // case.
  auto edited = [&](const std::function<void(Json&)>& edit) {
    Json value = Json::parse(good);
    edit(value);
    return dump_json(value);
  };
  struct Case {
    const char* name;
    std::string payload;
    std::string_view error;
  };
  // The profile is narrower than check_package. That check ignores the order of permissions and
  // allows a missing hostApi, but here both are refused as incompatible. The missing entry file
  // passes the profile and is caught by the package check, hence kInvalidPackage. The last case
  // cannot be read as a package at all and gets a third error.
  const std::vector<Case> cases = {
      {"permissions in the other order", edited([](Json& p) {
         p["manifest"]["permissions"] = Json::array({"ui.desktop", "storage"});
       }),
       errors::kOfficialIncompatible},
      {"second contribution",
       edited([](Json& p) { p["manifest"]["contributions"].push_back(p["manifest"]["contributions"][0]); }),
       errors::kOfficialIncompatible},
      {"no host api", edited([](Json& p) { p["manifest"].erase("hostApi"); }), errors::kOfficialIncompatible},
      {"development identity", edited([](Json& p) {
         // Both members change together because identity_ok accepts a "dev." identifier only at
         // this version. The pair is a valid development identity, so the refusal is the profile's
         // own.
         p["manifest"]["id"] = "dev.countdown";
         p["manifest"]["version"] = "0.0.0-dev";
       }),
       errors::kOfficialIncompatible},
      {"fails the package check", edited([](Json& p) { p["manifest"]["runtime"]["entry"] = "gone.js"; }),
       errors::kInvalidPackage},
      {"not a package", R"({"manifest":{}})", errors::kOfficialInvalidPackage},
  };
  for (const Case& c : cases) {
    auto result = verify_official_package(signer_->envelope(kPackagePrefix, c.payload), signer_->public_key());
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
  }
  // A package signed as a catalog is refused.
  EXPECT_EQ(verify_official_package(signer_->envelope(kCatalogPrefix, good), signer_->public_key()).error(),
            errors::kOfficialSignature);
}

TEST_F(OfficialTrust, EnvelopeSizeBound) {
  // Padding inside the payload's JSON keeps the envelope signed; the bound is
  // checked on the whole text before it is read.
  const std::string base = signer_->envelope(kCatalogPrefix, catalog_text(kNow + 1, one_release()));
  std::string at_limit = base;
  // The spaces go before the envelope's closing brace, outside the payload string, so the signed
  // bytes stay the same. Their number is the bound less the present size, which lands exactly on
  // the bound; base must be shorter than that or the subtraction would wrap.
  at_limit.insert(at_limit.size() - 1, kMaxEnvelopeBytes - base.size(), ' ');
  ASSERT_EQ(at_limit.size(), kMaxEnvelopeBytes);
  EXPECT_TRUE(verify_official_catalog(at_limit, signer_->public_key(), kNow).ok());
  at_limit.insert(at_limit.size() - 1, " ");
  EXPECT_EQ(verify_official_catalog(at_limit, signer_->public_key(), kNow).error(), errors::kOfficialTooLarge);
  // This envelope carries a catalog signature, which alone would give kOfficialSignature here.
  // Getting kOfficialTooLarge shows that the size is checked first.
  EXPECT_EQ(verify_official_package(at_limit, signer_->public_key()).error(), errors::kOfficialTooLarge);
}

TEST_F(OfficialTrust, ReleaseAddresses) {
  auto origin = parse_plugin_url("https://plugins.example/catalog.json");
  ASSERT_TRUE(origin.ok());
  // A release must share scheme, host and port with the catalog. Port 443 equals no port for
  // https, and the case of the host does not matter, but a subdomain is another host. User names,
  // fragments and relative addresses are refused even where the host would match.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://plugins.example/releases/1.0.0.json?x=1", true},
      {"https://plugins.example:443/a.json", true},
      {"https://PLUGINS.example/a.json", true},
      {"http://plugins.example/a.json", false},
      {"https://plugins.example:8443/a.json", false},
      {"https://cdn.plugins.example/a.json", false},
      {"https://me@plugins.example/a.json", false},
      {"https://plugins.example/a.json#top", false},
      {"/relative.json", false},
  };
  for (const auto& [url, accepted] : cases) {
    auto result = check_release_url(*origin, url);
    EXPECT_EQ(result.ok(), accepted) << url;
    if (!result.ok()) {
      EXPECT_EQ(result.error(), errors::kOfficialInvalidOrigin) << url;
    }
  }
}

}  // namespace
}  // namespace zarp::plugin_webview
