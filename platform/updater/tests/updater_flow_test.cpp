// The whole flow against a local HTTPS endpoint with a test CA, a manifest
// and an archive signed by Debian's minisign, and a file standing for the
// installed program.
#include "zarp/updater/updater.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "fake_https_server.h"
#include "test_keys.h"
#include "zarp/base/encoding.h"
#include "zarp/base/json.h"
#include "zarp/updater/handles.h"
#include "zarp/updater/minisign.h"

namespace zarp::updater {
namespace {

namespace fs = std::filesystem;
using testing::FakeAnswer;
using testing::SignatureForm;

// Serves as the installed program before an update; expect_untouched_install compares the file
// with this text to show that nothing was replaced.
const std::string kOldProgram = "#!/bin/sh\necho old program\n";

// Each test gets its own server, key pair and install folder, while the certificates are shared by
// the suite. publish() puts a signed archive and a matching manifest on the server, and the test
// then calls the updater functions with `settings`. Tests of refusals finish with
// expect_untouched_install().
class UpdaterFlow : public ::testing::Test {
 protected:
  // Runs once before the first test. The certificate files live in shared_tmp, and ca_file is read
  // on later fetches, so the folder has to last until the whole suite is done.
  static void SetUpTestSuite() {
    shared_tmp = new testing::TempFolder();
    certs = testing::make_test_certificates(shared_tmp->path);
  }
  static void TearDownTestSuite() {
    delete shared_tmp;
    shared_tmp = nullptr;
  }

  void SetUp() override {
    // A new server per test starts with no answers and no recorded heads, which the tests that
    // inspect request_heads() rely on.
    server = std::make_unique<testing::FakeHttpsServer>(certs);
    key = testing::make_key_pair(tmp.path, "release");
    install_dir = tmp.path / "installed";
    fs::create_directory(install_dir);
    program_path = install_dir / "zarp-calendar";
    testing::write_text(program_path, kOldProgram);
    // Sets the mode explicitly because a newly written file gets whatever the umask allows, and
    // the install test later expects exactly 0755.
    fs::permissions(program_path, fs::perms(0755));

    // The port is known only once the server exists, so the endpoint is filled in after it.
    settings.endpoints = {server->url("/updates/stable.json")};
    settings.pubkey = key.setting;
    settings.current_version = "0.1.0-beta.2";
    settings.install_path = program_path.string();
    settings.ca_file = certs.ca_file.string();
  }

  // Publishes `program` as version `version`, signed by `signer`.
  void publish(const std::string& version, const std::string& program, const testing::TestKeyPair& signer,
               SignatureForm form = SignatureForm::prehashed) {
    // Kept in the fixture so that tests can compare transfer sizes with it or serve a shortened
    // copy.
    archive = testing::gzip_text(program);
    const fs::path file = tmp.path / ("release-" + version + ".gz");
    testing::write_text(file, archive);
    // Signs the compressed file, not the program, because download_update verifies the archive
    // before unpacking it.
    const std::string sig = testing::sign_file(signer, file, form);
    // Every version uses the same archive path, so publishing again replaces the previous release.
    server->set("/releases/zarp-calendar.gz", FakeAnswer{200, archive, std::nullopt});
    publish_manifest(version, server->url("/releases/zarp-calendar.gz"), sig);
  }

  void publish_manifest(const std::string& version, const std::string& url, const std::string& sig) {
    // Both platform entries carry the same release, so the tests find one on x86-64 and on 64-bit
    // ARM. The signature member is the complete .minisig text in base64, on top of the base64
    // lines that the text already contains.
    Json manifest = {{"version", version},
                     {"notes", "Faster week view"},
                     {"pub_date", "2026-12-01T08:00:00Z"},
                     {"platforms",
                      {{"linux-x86_64", {{"url", url}, {"signature", base64_encode(sig)}}},
                       {"linux-aarch64", {{"url", url}, {"signature", base64_encode(sig)}}}}}};
    server->set("/updates/stable.json", FakeAnswer{200, dump_json(manifest), std::nullopt});
  }

  // Uses EXPECT because gtest's ASSERT macros work only in functions returning void. On failure it
  // hands back an empty Release, so the caller goes on and may report further errors.
  Release check_finds_update() {
    auto found = check_for_update(settings, {});
    EXPECT_TRUE(found.ok()) << found.error();
    EXPECT_TRUE(found.ok() && found->has_value());
    // The first dereference opens the Result and the second the optional inside it; both are
    // tested beforehand.
    return found.ok() && found->has_value() ? **found : Release{};
  }

  void expect_untouched_install() {
    EXPECT_EQ(testing::read_text(program_path), kOldProgram);
    // The folder should hold the program and nothing else, so a count of 1 also rules out a
    // leftover partial file.
    EXPECT_EQ(std::distance(fs::directory_iterator(install_dir), fs::directory_iterator()), 1)
        << "no temporary file is left beside the program";
  }

  static inline testing::TempFolder* shared_tmp = nullptr;
  static inline testing::TestCertificates certs;
  testing::TempFolder tmp;
  std::unique_ptr<testing::FakeHttpsServer> server;
  testing::TestKeyPair key;
  fs::path install_dir, program_path;
  Settings settings;
  std::string archive;
};

TEST_F(UpdaterFlow, NewerReleaseIsDownloadedVerifiedAndInstalled) {
  const std::string new_program = "#!/bin/sh\necho new program\n" + std::string(300000, '#');
  for (auto form : {SignatureForm::prehashed, SignatureForm::legacy}) {
    SCOPED_TRACE(form == SignatureForm::prehashed ? "prehashed" : "legacy");
    // The first round ends with the new program installed, so the old one is put back before the
    // second form is tried. Rewriting an existing file keeps its mode.
    testing::write_text(program_path, kOldProgram);
    publish("0.2.0", new_program, key, form);

    RequestOptions check_options;
    check_options.timeout_ms = 15000;
    check_options.headers = {{"Cache-Control", "no-cache"}};
    auto found = check_for_update(settings, check_options);
    ASSERT_TRUE(found.ok()) << found.error();
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->version, "0.2.0");
    EXPECT_EQ((*found)->notes, "Faster week view");
    EXPECT_EQ((*found)->date, "2026-12-01T08:00:00Z");
    // The check has made the latest request at this point, so the last recorded head belongs to
    // the manifest fetch.
    EXPECT_NE(server->request_heads().back().find("Cache-Control: no-cache\r\n"), std::string::npos);

    std::optional<std::uint64_t> total;
    std::uint64_t received = 0;
    int starts = 0, finishes = 0;
    // The callbacks only count, which is enough to show that start and finish are reported once
    // each and that the chunk sizes add up.
    DownloadProgress progress{[&](std::optional<std::uint64_t> length) { ++starts, total = length; },
                              [&](std::size_t n) { received += n; }, [&] { ++finishes; }};
    auto program = download_update(settings, **found, {}, progress);
    ASSERT_TRUE(program.ok()) << program.error();
    EXPECT_EQ(*program, new_program);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(finishes, 1);
    // Progress is measured in compressed bytes, so the totals match the archive and not the
    // 300000-odd bytes of the program.
    EXPECT_EQ(total, archive.size());
    EXPECT_EQ(received, archive.size());
    expect_untouched_install();  // downloading installs nothing

    auto installed = install_update(settings, *program);
    ASSERT_TRUE(installed.ok()) << installed.error();
    EXPECT_EQ(testing::read_text(program_path), new_program);
    struct stat st {};
    ASSERT_EQ(::stat(program_path.c_str(), &st), 0);
    // The mask 07777 drops the file type and keeps the permission, setuid, setgid and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0755u) << "the new program keeps the old one's permissions";
    EXPECT_EQ(std::distance(fs::directory_iterator(install_dir), fs::directory_iterator()), 1);
  }
}

TEST_F(UpdaterFlow, SameOrOlderReleaseIsNoUpdate) {
  // The same version, an earlier pre-release and a lower release are not updates. The last entry
  // shows that a leading "v" is accepted and that build metadata such as "+rebuild" does not make
  // a version newer.
  for (const char* version : {"0.1.0-beta.2", "0.1.0-beta.1", "0.0.9", "v0.1.0-beta.2+rebuild"}) {
    publish(version, "#!/bin/sh\necho other\n", key);
    auto found = check_for_update(settings, {});
    ASSERT_TRUE(found.ok()) << version << ": " << found.error();
    EXPECT_FALSE(found->has_value()) << version;
  }
  // A later pre-release and the final release are both updates.
  for (const char* version : {"0.1.0-beta.3", "0.1.0"}) {
    publish(version, "#!/bin/sh\necho newer\n", key);
    // A pre-release sorts before its final release, so the order is 0.1.0-beta.2, 0.1.0-beta.3,
    // 0.1.0.
    EXPECT_EQ(check_finds_update().version, version);
  }
  expect_untouched_install();
}

TEST_F(UpdaterFlow, WrongSignatureIsRefusedAndNothingInstalled) {
  // Signed by a key that is not the configured one.
  auto stranger = testing::make_key_pair(tmp.path, "stranger");
  publish("0.2.0", "#!/bin/sh\necho evil\n", stranger);
  // The check succeeds although the key is wrong, because check_for_update does not verify
  // signatures; the refusal comes from download_update.
  Release release = check_finds_update();
  auto program = download_update(settings, release, {}, {});
  ASSERT_FALSE(program.ok());
  const std::string stranger_id = key_id_text(decode_public_key_setting(stranger.setting)->key_id);
  const std::string our_id = key_id_text(decode_public_key_setting(key.setting)->key_id);
  EXPECT_EQ(program.error(),
            "the update was signed with key " + stranger_id + ", not with the configured key " + our_id);

  // Signed by our key, but the archive served is another one.
  publish("0.2.0", "#!/bin/sh\necho good\n", key);
  // Replaces the archive alone. The manifest still carries the signature made for the "good"
  // archive, so the key id matches and the file signature is what fails.
  server->set("/releases/zarp-calendar.gz",
              FakeAnswer{200, testing::gzip_text("#!/bin/sh\necho swapped\n"), std::nullopt});
  program = download_update(settings, check_finds_update(), {}, {});
  ASSERT_FALSE(program.ok());
  EXPECT_EQ(program.error(), "the update signature does not match the downloaded file");
  expect_untouched_install();
}

TEST_F(UpdaterFlow, TruncatedDownloadIsRefusedAndNothingInstalled) {
  publish("0.2.0", "#!/bin/sh\necho new\n" + std::string(100000, 'x'), key);
  // The release is fetched before the archive is altered, so the manifest and its signature stay
  // valid and only the transfer goes wrong.
  Release release = check_finds_update();
  // The server announces the whole length, sends half and closes.
  server->set("/releases/zarp-calendar.gz", FakeAnswer{200, archive.substr(0, archive.size() / 2), archive.size()});
  std::uint64_t received = 0;
  // Passes null for the start and finish callbacks, which are optional, and counts the bytes that
  // arrive.
  auto program = download_update(settings, release, {}, {nullptr, [&](std::size_t n) { received += n; }, nullptr});
  ASSERT_FALSE(program.ok());
  // Only this beginning is compared, since the rest of the message describes the transport error.
  const std::string prefix = "could not fetch " + release.url + ": ";
  EXPECT_EQ(program.error().substr(0, prefix.size()), prefix) << program.error();
  EXPECT_LT(received, archive.size());
  expect_untouched_install();

  // Truncated without an announced length the transfer ends "cleanly"; the
  // signature still refuses it.
  server->set("/releases/zarp-calendar.gz", FakeAnswer{200, archive.substr(0, archive.size() / 2), std::nullopt});
  // The same Release can be downloaded again, as a failed attempt changes nothing in it.
  program = download_update(settings, release, {}, {});
  ASSERT_FALSE(program.ok());
  EXPECT_EQ(program.error(), "the update signature does not match the downloaded file");
  expect_untouched_install();
}

TEST_F(UpdaterFlow, UnconfiguredBuildAnswersUnconfigured) {
  const char* kUnconfigured = "updates are not configured in this build";
  // Starts from the working settings and removes one value from each copy, so either one missing
  // has to be enough for the refusal.
  Settings no_endpoint = settings, no_key = settings;
  no_endpoint.endpoints.clear();
  no_key.pubkey.clear();
  for (const Settings& s : {no_endpoint, no_key}) {
    EXPECT_EQ(check_for_update(s, {}).error(), kUnconfigured);
    // The empty Release has no usable address or signature, so getting this message shows that the
    // settings are checked before the release is looked at.
    EXPECT_EQ(download_update(s, Release{}, {}, {}).error(), kUnconfigured);
    EXPECT_EQ(install_update(s, "program").error(), kUnconfigured);
  }
  // The endpoint in no_key is still valid, so an empty list shows that the refusal comes before
  // any request.
  EXPECT_TRUE(server->request_heads().empty()) << "nothing is fetched";
  expect_untouched_install();
}

TEST_F(UpdaterFlow, EndpointFailuresAreReported) {
  publish("0.2.0", "#!/bin/sh\necho new\n", key);
  const std::string manifest_url = settings.endpoints[0];

  Settings plain_http = settings;
  // The expected text is about the address and not about a failed connection, so the scheme is
  // what gets this endpoint refused.
  plain_http.endpoints = {"http://127.0.0.1:1/updates/stable.json"};
  EXPECT_EQ(check_for_update(plain_http, {}).error(),
            "update addresses must use https: http://127.0.0.1:1/updates/stable.json");

  Settings untrusted = settings;  // the test CA is not in the system's store
  untrusted.ca_file.clear();
  auto refused = check_for_update(untrusted, {});
  ASSERT_FALSE(refused.ok());
  // rfind with position 0 can match only at the start, which makes this a prefix test; the
  // transport's own wording after it is left open.
  EXPECT_EQ(refused.error().rfind("could not fetch " + manifest_url + ": ", 0), 0u) << refused.error();

  Settings missing = settings;
  missing.endpoints = {server->url("/updates/missing.json")};
  // An error status counts as a failed fetch. With one endpoint in the list, that failure is the
  // one returned after the loop.
  EXPECT_EQ(check_for_update(missing, {}).error(),
            "the update server answered 404 for " + server->url("/updates/missing.json"));

  // One byte over the limit is the smallest body that has to be refused.
  server->set("/updates/stable.json", FakeAnswer{200, std::string(kMaxManifestBytes + 1, ' '), std::nullopt});
  EXPECT_EQ(check_for_update(settings, {}).error(),
            manifest_url + " is larger than " + std::to_string(kMaxManifestBytes) + " bytes");

  // Each manifest arrives intact over HTTPS, so the errors come from parsing or from the address
  // check after it. The entries with plain http addresses parse successfully, and the last of them
  // also shows that the second entry for a platform replaces the first, because the message names
  // b.gz.
  const struct {
    std::string manifest;
    // Columns count characters up to where the reader stops. The unfinished object is 19
    // characters long, and the second "version" closes at column 30. The repeated "url" closes at
    // 84 plus the length of the platform key, so with the 12 characters of linux-x86_64 that is
    // column 96.
    std::string text;
  } manifests[] = {
      {"{\"version\": \"0.2.0\"", "invalid update manifest: EOF while parsing an object at line 1 column 19"},
      {"{\"version\": \"0.2\", \"platforms\": {}}", "invalid update manifest: invalid semantic version: 0.2"},
      {"{\"version\": \"0.2.0\"}", "invalid update manifest: missing field `platforms`"},
      {"{\"version\": \"0.2.0\", \"platforms\": {\"windows-x86_64\": {}}}",
       std::string("the update manifest has no release for ") + platform_key()},
      {"{\"version\": \"0.2.0\", \"platforms\": {\"" + std::string(platform_key()) +
           "\": {\"url\": \"http://example.invalid/a.gz\", \"signature\": \"\"}}}",
       "update addresses must use https: http://example.invalid/a.gz"},
      // A member read twice fails where the reader meets it again; other
      // members may repeat, and the platform map keeps its last entry.
      {"{\"version\": \"0.2.0\", \"version\": \"0.3.0\", \"platforms\": {}}",
       "invalid update manifest: duplicate field `version` at line 1 column 30"},
      {"{\"version\": \"0.2.0\", \"platforms\": {\"" + std::string(platform_key()) +
           "\": {\"url\": \"https://example.invalid/a.gz\", \"url\": \"x\"}}}",
       "invalid update manifest: duplicate field `url` at line 1 column " +
           std::to_string(84 + std::string(platform_key()).size())},
      {"{\"x\": 1, \"version\": \"0.2.0\", \"x\": {\"y\": 1, \"y\": 2}, \"platforms\": {\"" +
           std::string(platform_key()) + "\": {\"url\": \"https://example.invalid/a.gz\"}, \"" +
           std::string(platform_key()) + "\": {\"url\": \"http://example.invalid/b.gz\", \"signature\": \"\"}}}",
       "update addresses must use https: http://example.invalid/b.gz"},
  };
  // Each round overwrites the manifest at the same path. Its error is returned directly, as a
  // manifest that was fetched but refused does not lead to another endpoint.
  for (const auto& c : manifests) {
    server->set("/updates/stable.json", FakeAnswer{200, c.manifest, std::nullopt});
    EXPECT_EQ(check_for_update(settings, {}).error(), c.text) << c.manifest;
  }
  expect_untouched_install();
}

TEST_F(UpdaterFlow, SecondEndpointServesWhenTheFirstFails) {
  publish("0.2.0", "#!/bin/sh\necho new\n", key);
  // No answer is set for this path, so the server replies 404. That is a failed fetch, and
  // check_for_update goes on to the endpoint that publish() filled.
  settings.endpoints.insert(settings.endpoints.begin(), server->url("/down.json"));
  EXPECT_EQ(check_finds_update().version, "0.2.0");
}

TEST(UpdateHandles, CloseDropsOnlyThatHandle) {
  UpdateHandles handles;
  Release a, b;
  a.version = "1.0.0";
  b.version = "2.0.0";
  auto ida = add_handle(handles, a);
  auto idb = add_handle(handles, b);
  EXPECT_NE(ida, idb);
  // Taken before the handle is closed, so the later check can show that the entry outlives its
  // removal from the table.
  auto held = find_handle(handles, ida);
  EXPECT_TRUE(close_handle(handles, ida));
  // Closing the same handle twice is harmless: the second call returns false and leaves the other
  // handle in place.
  EXPECT_FALSE(close_handle(handles, ida));
  EXPECT_EQ(find_handle(handles, ida), nullptr);
  EXPECT_EQ(held->release.version, "1.0.0") << "a running operation keeps its entry";
  EXPECT_EQ(find_handle(handles, idb)->release.version, "2.0.0");
}

}  // namespace
}  // namespace zarp::updater
