// The updater operations as a page calls them: check, download with progress
// on a channel, install into a stand-in program, release the handle. The
// endpoint is a local HTTPS server with a test CA; the archive is signed by
// Debian's minisign.
#include "gui_harness.h"

#include <gtest/gtest.h>

#include "fake_https_server.h"
#include "test_keys.h"
#include "zarp/base/encoding.h"
#include "zarp/base/json.h"

namespace zarp::shell::testing {
namespace {

namespace ut = zarp::updater::testing;

TEST(UpdaterGui, PageChecksDownloadsAndInstallsThroughTheShell) {
  ut::TempFolder tmp;
  auto certs = ut::make_test_certificates(tmp.path);
  ut::FakeHttpsServer server(certs);
  auto key = ut::make_key_pair(tmp.path, "release");
  const std::string program = "#!/bin/sh\necho new\n" + std::string(200000, '#');
  const std::string archive = ut::gzip_text(program);
  ut::write_text(tmp.path / "a.gz", archive);
  const std::string sig = ut::sign_file(key, tmp.path / "a.gz", ut::SignatureForm::prehashed);
  server.set("/a.gz", {200, archive, std::nullopt});
  Json platforms = Json::object();
  for (const char* p : {"linux-x86_64", "linux-aarch64", "linux-i686", "linux-armv7"})
    platforms[p] = {{"url", server.url("/a.gz")}, {"signature", base64_encode(sig)}};
  server.set("/updates/stable.json",
             {200, dump_json(Json{{"version", "9.9.10"}, {"notes", "Notes"}, {"platforms", platforms}}), std::nullopt});
  const auto installed = tmp.path / "zarp-calendar";
  ut::write_text(installed, "old");

  Harness h;  // the harness's version is 9.9.9
  h.config.windows = {Harness::page("main", "updater")};
  h.config.updater = {{server.url("/updates/stable.json")}, key.setting, installed.string(), certs.ca_file.string()};
  ASSERT_EQ(h.run(), 0);
  const Json& r = h.reports.at(0);

  const Json& found = r["check"]["resolved"];
  ASSERT_TRUE(found.is_object()) << dump_json(r);
  EXPECT_EQ(found["version"], "9.9.10");
  EXPECT_EQ(found["currentVersion"], "9.9.9");
  EXPECT_EQ(found["body"], "Notes");
  EXPECT_NE(server.request_heads().front().find("Cache-Control: no-cache\r\n"), std::string::npos);
  EXPECT_EQ(r["installEarly"], (Json{{"rejected", "the update has not been downloaded yet"}}));
  EXPECT_EQ(r["download"], (Json{{"resolved", nullptr}}));
  EXPECT_EQ(r["install"], (Json{{"resolved", nullptr}}));
  EXPECT_EQ(ut::read_text(installed), program);
  EXPECT_EQ(r["close"], (Json{{"resolved", nullptr}}));
  EXPECT_EQ(r["installClosed"],
            (Json{{"rejected", "unknown update handle " + std::to_string(found["rid"].get<std::uint64_t>())}}));

  // Started, one Progress per chunk adding up to the archive, then Finished.
  const Json& messages = r["messages"];
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front()[2], (Json{{"event", "Started"}, {"data", {{"contentLength", archive.size()}}}}));
  EXPECT_EQ(messages.back()[2], (Json{{"event", "Finished"}}));
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i][0], 9);
    EXPECT_EQ(messages[i][1], i);
    if (i > 0 && i + 1 < messages.size()) sum += messages[i][2]["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(sum, archive.size());
}

TEST(UpdaterGui, UnconfiguredBuildAnswersEveryOperationWithoutCrashing) {
  Harness h;
  h.config.windows = {Harness::page("main", "updater")};
  ASSERT_EQ(h.run(), 0);
  const Json& r = h.reports.at(0);
  const Json unconfigured = {{"rejected", "updates are not configured in this build"}};
  for (const char* step : {"check", "installEarly", "download", "install", "installClosed"})
    EXPECT_EQ(r[step], unconfigured) << step;
  EXPECT_EQ(r["close"], (Json{{"resolved", nullptr}}));  // releasing an unknown handle is no failure
}

}  // namespace
}  // namespace zarp::shell::testing
