// The bounded download against a local HTTPS fake with a throwaway CA: a
// body arrives whole; a redirect, an error status, a declared length over
// the bound and an undeclared 8 MiB body are refused.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "fake_http_server.h"
#include "test_certificates.h"
#include "zarp/net/net_settings.h"
#include "zarp/plugin_webview/official.h"

namespace zarp::plugin_webview {
namespace {

using net::testing::FakeRequest;
using net::testing::FakeResponse;

// Calls download_official against a fake HTTPS server and checks the size of the body or the error
// constant. SetUp works in steps that build on each other: a folder, certificates made in it, then
// a scoped settings override naming the CA file. Each test shapes a FakeResponse, starts a server
// with those certificates and downloads from its URL.
class OfficialDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/zarp-plugin-download-XXXXXX";
    folder = mkdtemp(pattern);
    certificates = net::testing::make_test_certificates(folder);
    net::NetSettings settings = net::build_net_settings();
    settings.transport.ca_file = certificates.ca_file.string();
    scoped.emplace(settings);
  }
  void TearDown() override {
    // The override goes first, because its settings name a CA file inside the folder that the next
    // line deletes.
    scoped.reset();
    std::filesystem::remove_all(folder);
  }

  std::filesystem::path folder;
  net::testing::TestCertificates certificates;
  std::optional<net::ScopedNetSettings> scoped;
};

TEST_F(OfficialDownload, Outcomes) {
  const std::string envelope(1000, 'e');
  struct Case {
    const char* name;
    FakeResponse response;
    std::string_view error;  // empty: the body arrives
  };
  FakeResponse redirect{301, {{"Location", "/elsewhere"}}, ""};
  FakeResponse undeclared{200, {}, ""};
  undeclared.no_length = true;
  // Eight pieces of 1 << 20 bytes make 8,388,608 bytes, and no_length is set, so the refusal has
  // to come from counting what arrives.
  for (int i = 0; i < 8; ++i) undeclared.pieces.push_back(std::string(1 << 20, 'x'));
  // The bound is inclusive: this body of exactly kMaxEnvelopeBytes must arrive, while the next
  // test declares one byte more and is refused.
  FakeResponse at_limit{200, {}, std::string(kMaxEnvelopeBytes, 'y')};
  const std::vector<Case> cases = {
      {"whole body", FakeResponse{200, {}, envelope}, ""},
      {"body of exactly the bound", at_limit, ""},
      {"301 with a Location", redirect, errors::kOfficialNetwork},
      {"404", FakeResponse{404, {}, "missing"}, errors::kOfficialNetwork},
      {"undeclared 8 MiB body", undeclared, errors::kOfficialTooLarge},
  };
  for (const Case& c : cases) {
    net::testing::FakeHttpServer server([&](const FakeRequest&) { return c.response; }, &certificates);
    auto body = download_official(server.url("/releases/1.0.0.json"));
    if (c.error.empty()) {
      ASSERT_TRUE(body.ok()) << c.name << ": " << body.error();
      EXPECT_EQ(body->size(), c.response.body.size()) << c.name;
    } else {
      ASSERT_FALSE(body.ok()) << c.name;
      EXPECT_EQ(body.error(), c.error) << c.name;
    }
    // The redirect is never followed.
    EXPECT_EQ(server.requests().size(), 1u) << c.name;
  }
}

TEST_F(OfficialDownload, DeclaredLengthOverTheBoundIsRefusedBeforeTheBody) {
  FakeResponse response{200, {{"Content-Length", std::to_string(kMaxEnvelopeBytes + 1)}}, ""};
  response.pieces = {std::string(64 * 1024, 'z')};
  response.hold_open = true;  // the rest never comes: only the declared length can refuse it
  net::testing::FakeHttpServer server([&](const FakeRequest&) { return response; }, &certificates);
  auto body = download_official(server.url("/big.json"));
  ASSERT_FALSE(body.ok());
  EXPECT_EQ(body.error(), errors::kOfficialTooLarge);
}

TEST_F(OfficialDownload, UntrustedCertificateIsANetworkFailure) {
  // Dropping the override early takes the throwaway CA out of the settings, so the server's
  // certificate has no known issuer. The reset in TearDown then finds an empty optional and does
  // nothing.
  scoped.reset();
  net::testing::FakeHttpServer server([](const FakeRequest&) { return FakeResponse{200, {}, "{}"}; }, &certificates);
  EXPECT_EQ(download_official(server.url("/c.json")).error(), errors::kOfficialNetwork);
}

}  // namespace
}  // namespace zarp::plugin_webview
