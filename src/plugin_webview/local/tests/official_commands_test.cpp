// The official countdown's install, update, open and rollback against a
// local HTTPS fake of the official source (throwaway CA, packages signed by
// the openssl program at test time) and the scripted engine, whose pages
// become healthy by presenting their desktop card.
#include <set>

#include "fake_http_server.h"
#include "local_fixture.h"
#include "test_certificates.h"
#include "zarp/base/crypto.h"
#include "zarp/net/net_settings.h"
#include "zarp/plugin_webview/official_commands.h"

namespace zarp::plugin_webview {
namespace {

using db::sqlite::Value;
using net::testing::FakeRequest;
using net::testing::FakeResponse;

// Each test gets its own server, catalog and host. publish() puts signed files into `files`, the
// server's handler serves them, and the install commands fetch them over HTTPS. When the engine
// then navigates, page_loaded() plays the page, and row() reads back what reached the store.
// `broken` lists versions whose pages load but never pass the health check.
class OfficialCommands : public testing::LocalFixture {
 protected:
  void SetUp() override {
    LocalFixture::SetUp();
    // GTEST_SKIP in the base SetUp returns only from that function, so without this check the
    // server would still be started for a test that is to be skipped.
    if (IsSkipped()) return;
    certificates = net::testing::make_test_certificates(data / "tls");
    net::NetSettings settings = net::build_net_settings();
    // The client must accept the throwaway CA, or each fetch from the fake would fail in the TLS
    // handshake.
    settings.transport.ca_file = certificates.ca_file.string();
    net.emplace(settings);
    server = std::make_unique<net::testing::FakeHttpServer>(
        [this](const FakeRequest& request) {
          // The handler and publish() share `files`, so both hold this mutex while they touch it.
          std::lock_guard lock(files_mutex);
          auto it = files.find(request.target);
          return it == files.end() ? FakeResponse{404, {}, ""} : FakeResponse{200, {}, it->second};
        },
        &certificates);
    // Replaces the placeholder origin the base set: the server's address is known only once it has
    // started.
    setenv("ZARP_TEST_ONLY_PLUGIN_OFFICIAL_ORIGIN", server->url("/catalog.json").c_str(), 1);
    // Has to follow the base SetUp, whose make_host() installs its own handler. That one reports
    // pages as running through the fake host and knows nothing of broken versions.
    fake->world->on_navigate = [this](const std::string& label) { page_loaded(label); };
    ASSERT_TRUE(scope().ok());
  }
  void TearDown() override {
    // The server goes first because its handler reads `files` and `files_mutex`, which are
    // declared after it and so would be destroyed before it. The base comes last, as it deletes
    // the folder that holds the certificates. After a skipped SetUp both resets act on empty
    // members and do nothing.
    server.reset();
    net.reset();
    LocalFixture::TearDown();
  }
  // A healthy page presents its desktop card; broken versions never do.
  void page_loaded(const std::string& label) {
    std::lock_guard lock(host().runtimes_mutex);
    for (auto& [key, e] : host().runtimes) {
      // Only a runtime still loading under this label is moved on, so a second navigation cannot
      // revive or alter one that has left that state.
      if (e.label != label || e.state != states::kLoading) continue;
      e.state = states::kRunning;
      e.ready = true;
      // A broken version still becomes running and ready and lacks only the card, so its install
      // fails at the health check and not at loading.
      if (!broken.contains(e.package.manifest.version))
        e.projections["desktop"] = Projection{"desktop", "Countdown", "", std::nullopt, {}};
    }
  }
  // Publishes a release (its signed envelope) and a catalog of every release so far.
  void publish(const std::string& version, std::string manifest_version = "", bool upper_case_digest = false) {
    // A `manifest_version` makes the package disagree with its catalog entry: publish("1.2.0",
    // "1.2.1") lists 1.2.0 but ships a manifest that says 1.2.1. The script text carries
    // `version`, which gives each release different package bytes.
    const std::string payload = testing::countdown_package_text(manifest_version.empty() ? version : manifest_version,
                                                                "export const v = '" + version + "';");
    const std::string envelope = signer->envelope(kPackagePrefix, payload);
    // The catalog's digest covers the whole signed envelope as served, not the package inside it.
    // In upper case it names the same bytes but is spelled differently.
    std::string digest = sha256_hex(envelope);
    if (upper_case_digest) std::transform(digest.begin(), digest.end(), digest.begin(), ::toupper);
    releases.push_back(Json{{"version", version}, {"url", server->url("/r/" + version + ".json")}, {"sha256", digest}});
    // The catalog expires 86,400,000 ms, one day, after publishing, so it stays valid for the
    // whole test.
    Json catalog = {{"schemaVersion", 1},
                    {"pluginId", "zarp.countdown"},
                    {"expiresAt", now_ms() + 86'400'000},
                    {"releases", releases}};
    // Envelope and catalog change under one lock, so no request can see a catalog that lists a
    // release the server would answer with 404.
    std::lock_guard lock(files_mutex);
    files["/r/" + version + ".json"] = envelope;
    files["/catalog.json"] = signer->envelope(kCatalogPrefix, dump_json(catalog));
  }
  // The epoch 1 is the one scope() opened in SetUp, and the token is read anew on each call.
  Result<std::string> install(const std::string& version) {
    return plugin_official_install(host(), "main", version, 1, token());
  }
  Result<std::string> rollback() { return plugin_official_rollback(host(), "main", 1, token()); }
  // Gives null when the countdown is not installed. The version comes from the stored package
  // text, so it shows which package the row really holds.
  Json row() {
    auto c = open_plugin_store(store_path()).value();
    auto rows = c.query_all("SELECT package,enabled,data,revision FROM plugins WHERE id='zarp.countdown'").value();
    if (rows.empty()) return nullptr;
    return Json{{"version", read_package(std::get<std::string>(rows[0].columns[0]))->manifest.version},
                {"enabled", std::get<std::int64_t>(rows[0].columns[1])},
                {"data", std::get<std::string>(rows[0].columns[2])},
                {"revision", std::get<std::int64_t>(rows[0].columns[3])}};
  }
  std::string countdown_label() {
    std::lock_guard lock(host().runtimes_mutex);
    for (const auto& [key, e] : host().runtimes)
      if (e.info.plugin_id == "zarp.countdown") return e.label;
    return "";
  }

  net::testing::TestCertificates certificates;
  std::optional<net::ScopedNetSettings> net;
  std::unique_ptr<net::testing::FakeHttpServer> server;
  std::mutex files_mutex;
  std::map<std::string, std::string> files;
  Json releases = Json::array();
  std::set<std::string> broken;
};

TEST_F(OfficialCommands, OnlyMain) {
  EXPECT_EQ(plugin_official_catalog(host(), "plugin-dev-x").error(), errors::kDevUnavailable);
  EXPECT_EQ(plugin_official_install(host(), "x", "1.0.0", 1, token()).error(), errors::kDevUnavailable);
  EXPECT_EQ(plugin_official_open(host(), "x", 1, token()).error(), errors::kDevUnavailable);
  EXPECT_EQ(plugin_official_rollback(host(), "x", 1, token()).error(), errors::kDevUnavailable);
}

// Without a source the catalog is a successful null, not an error. The stale token is reported
// ahead of the missing source, so the scope is checked first.
TEST_F(OfficialCommands, UnconfiguredBuild) {
  unsetenv("ZARP_TEST_ONLY_PLUGIN_OFFICIAL_ORIGIN");
  unsetenv("ZARP_TEST_ONLY_PLUGIN_OFFICIAL_KEY");
  EXPECT_EQ(plugin_official_catalog(host(), "main").value(), Json(nullptr));
  EXPECT_EQ(plugin_official_install(host(), "main", "1.0.0", 1, "stale").error(), errors::kLocalScopeExpired);
  EXPECT_EQ(install("1.0.0").error(), errors::kOfficialUnconfigured);
}

TEST_F(OfficialCommands, CatalogAndReleaseChecks) {
  publish("1.0.0");
  publish("1.2.0", "1.2.1");
  publish("1.3.0", "", true);
  auto catalog = plugin_official_catalog(host(), "main");
  ASSERT_TRUE(catalog.ok()) << catalog.error();
  // All three are listed, the two that cannot be installed included: a wrong manifest version or
  // digest shows only when that release is installed.
  EXPECT_EQ((*catalog)["releases"].size(), 3u);
  EXPECT_EQ(install("9.9.9").error(), errors::kOfficialVersionMissing);
  EXPECT_EQ(install("1.2.0").error(), errors::kOfficialIncompatible);
  EXPECT_EQ(install("1.3.0").error(), errors::kOfficialDigest);
  EXPECT_EQ(row(), Json(nullptr));
}

TEST_F(OfficialCommands, InstallUpdateRollback) {
  publish("1.0.0");
  auto first = install("1.0.0");
  ASSERT_TRUE(first.ok()) << first.error();
  Json item = Json::parse(*first)[0];
  EXPECT_EQ(item["manifest"]["version"], "1.0.0");
  EXPECT_EQ(item["session"]["lifecycle"], "running");
  EXPECT_EQ(item["previousVersion"], nullptr);
  // Installing the version already present counts as a downgrade too; an update has to be strictly
  // newer.
  EXPECT_EQ(install("1.0.0").error(), errors::kOfficialDowngrade);

  // The plugin wrote data and was disabled: the update keeps both.
  ASSERT_TRUE(
      open_plugin_store(store_path())->execute(R"(UPDATE plugins SET data='{"left":3}',revision=5,enabled=0)").ok());
  publish("1.1.0");
  auto update = install("1.1.0");
  ASSERT_TRUE(update.ok()) << update.error();
  EXPECT_EQ(row(), (Json{{"version", "1.1.0"}, {"enabled", 0}, {"data", R"({"left":3})"}, {"revision", 5}}));
  item = Json::parse(*update)[0];
  EXPECT_EQ(item["previousVersion"], "1.0.0");
  EXPECT_EQ(item["session"], nullptr) << "a disabled plugin is closed again after the health check";

  // The backup was taken while the flag was 0. Setting it to 1 now lets the rollback show which of
  // the two values it uses.
  ASSERT_TRUE(open_plugin_store(store_path())->execute("UPDATE plugins SET enabled=1").ok());
  auto back = rollback();
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(row()["version"], "1.0.0");
  EXPECT_EQ(row()["enabled"], 1) << "the current enabled flag, not the backed-up one";
  EXPECT_EQ(Json::parse(*back)[0]["previousVersion"], nullptr);
  // A rollback uses up the backup, so a second one finds none.
  EXPECT_EQ(rollback().error(), errors::kOfficialNoBackup);
  // The rollback to 1.0.0 does not lower the recorded version: 1.1.0 was installed once and stays
  // refused, and only something newer, here 1.1.1, gets in.
  EXPECT_EQ(install("1.1.0").error(), errors::kOfficialDowngrade);
  publish("1.1.1");
  ASSERT_TRUE(install("1.1.1").ok());
  auto c = open_plugin_store(store_path()).value();
  // Three releases were installed in this test but two envelopes remain, so an install also drops
  // those no longer needed.
  EXPECT_EQ(std::get<std::int64_t>(c.query_all("SELECT COUNT(*) FROM official_plugin_packages")->at(0).columns[0]), 2);
  EXPECT_EQ(std::get<std::string>(c.query_all(store_sql::kS14)->at(0).columns[0]), "1.1.1");
}

TEST_F(OfficialCommands, UnhealthyReleaseKeepsTheOldVersionRunning) {
  publish("1.0.0");
  ASSERT_TRUE(install("1.0.0").ok());
  publish("1.1.0");
  broken.insert("1.1.0");
  EXPECT_EQ(install("1.1.0").error(), errors::kOfficialHealthFailed);
  EXPECT_EQ(row()["version"], "1.0.0");
  // One runtime means the failed candidate was closed and the old version is left, still running.
  ASSERT_EQ(host().runtimes.size(), 1u);
  EXPECT_EQ(host().runtimes.begin()->second.package.manifest.version, "1.0.0");
  EXPECT_EQ(host().runtimes.begin()->second.state, states::kRunning);
  // The failed release can be tried again once mended.
  broken.clear();
  // Success here also shows that a failed install does not record its version; otherwise this
  // would be refused as a downgrade.
  EXPECT_TRUE(install("1.1.0").ok());
}

TEST_F(OfficialCommands, OpenRunsOnlyWhatIsNotRunning) {
  publish("1.0.0");
  EXPECT_EQ(plugin_official_open(host(), "main", 1, token()).error(), errors::kOfficialNotInstalled);
  ASSERT_TRUE(install("1.0.0").ok());
  const std::string label = countdown_label();
  ASSERT_TRUE(plugin_official_open(host(), "main", 1, token()).ok());
  EXPECT_EQ(countdown_label(), label) << "running and ready: not restarted";
  // Closes the runtime but leaves the row enabled, so the next open has to start it again.
  close_bound_runtimes(host(), std::string("zarp.countdown"));
  auto opened = plugin_official_open(host(), "main", 1, token());
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(Json::parse(*opened)[0]["session"]["lifecycle"], "running");
  ASSERT_TRUE(plugin_local_enable(host(), "main", "zarp.countdown", false, 1, token()).ok());
  // A disabled plugin gives the same error as one that is not installed.
  EXPECT_EQ(plugin_official_open(host(), "main", 1, token()).error(), errors::kOfficialNotInstalled);
}

TEST_F(OfficialCommands, RollbackWithoutItsEnvelopeChangesNothing) {
  publish("1.0.0");
  publish("1.1.0");
  ASSERT_TRUE(install("1.0.0").ok());
  ASSERT_TRUE(install("1.1.0").ok());
  // Envelopes are stored under the digest of the re-encoded package, not the catalog's digest. The
  // script text must match what publish("1.0.0") built, or the DELETE would match no row and the
  // rollback would succeed.
  const std::string old_digest = text_digest(
      encode_package(read_package(testing::countdown_package_text("1.0.0", "export const v = '1.0.0';")).value()));
  ASSERT_TRUE(open_plugin_store(store_path())
                  ->execute("DELETE FROM official_plugin_packages WHERE digest=?1", {Value{old_digest}})
                  .ok());
  EXPECT_EQ(rollback().error(), errors::kOfficialSignature);
  EXPECT_EQ(row()["version"], "1.1.0");
}

TEST_F(OfficialCommands, FirstInstallIntoAFullStore) {
  // A new host comes with the base's navigation handler and no open scope, so both are set up
  // again before the install.
  make_host(true);
  fake->world->on_navigate = [this](const std::string& label) { page_loaded(label); };
  ASSERT_TRUE(scope().ok());
  // Sixteen disabled rows, dev.p0 to dev.p15, written straight to the store. The countdown would
  // be the seventeenth, and the refusal shows that disabled plugins count towards the limit.
  for (int i = 0; i < 16; ++i) put_row(testing::dev_package_text("dev.p" + std::to_string(i)), {"ui.island"}, false);
  publish("1.0.0");
  EXPECT_EQ(install("1.0.0").error(), errors::kLocalInstallationLimit);
}

}  // namespace
}  // namespace zarp::plugin_webview
