// The plugin store on real SQLite files: the statements' row rules, the data
// write's compare-and-set, the previous-installation record's reader, the
// official record check against envelopes signed by the openssl program,
// the deletion of the official plugin, the file mode and the refused link.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <functional>

#include "official_signer.h"
#include "zarp/plugin_webview/plugin_store.h"

namespace zarp::plugin_webview {
namespace {

using db::sqlite::Connection;
using db::sqlite::Value;

// The smallest package that may store data. Its empty `"a.js":""` entry is also the text that
// tests replace to get a second package with the same id but another digest.
std::string store_package_text(std::string_view id) {
  return std::string(R"({"manifest":{"id":")") + std::string(id) +
         R"(","version":"0.0.0-dev","apiVersion":2,"runtime":{"kind":"webview","entry":"a.js"},)"
         R"("permissions":["storage"],"commands":[]},"files":{"a.js":""}})";
}

// Each test works on a store in its own temporary folder, and the file does not exist until open()
// makes it. Tests change rows through the same statements the commands use, then read them back
// with plain SQL.
class PluginStore : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zarp-plugin-store-XXXXXX";
    root = mkdtemp(pattern);
    path = root / "plugins.sqlite";
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  // Each call is a separate connection to the same file. A failed open is reported with its error
  // before value() is reached.
  Connection open() {
    auto connection = open_plugin_store(path);
    EXPECT_TRUE(connection.ok()) << connection.error();
    return std::move(connection).value();
  }
  // Installs a package the way the install command does (S6).
  std::string install(Connection& c, const std::string& package_text, const std::vector<std::string>& grants) {
    // The package is parsed and encoded again before it is hashed, so the stored text and its
    // digest always belong together, however the input was laid out. The digest returned is what a
    // LocalBinding needs to write data for this row.
    const std::string canonical = encode_package(read_package(package_text).value());
    const std::string digest = text_digest(canonical);
    auto id = read_package(package_text)->manifest.id;
    EXPECT_TRUE(
        c.execute(store_sql::kS6, {Value{id}, Value{canonical}, Value{grants_text(grants)}, Value{digest}}).ok());
    return digest;
  }
  // Binds 0 as the statement's development flag, so the ids returned are those visible with
  // development off.
  std::vector<std::string> ids(Connection& c, std::string_view sql) {
    std::vector<std::string> out;
    const std::vector<db::sqlite::Row> rows = c.query_all(sql, {Value{std::int64_t{0}}}).value();
    for (const auto& row : rows) out.push_back(std::get<std::string>(row.columns[0]));
    return out;
  }
  // The row must exist: at(0) throws when the plugin is not installed.
  std::pair<std::string, std::int64_t> data_of(Connection& c, const std::string& id) {
    auto rows = c.query_all("SELECT data,revision FROM plugins WHERE id=?1", {Value{id}}).value();
    return {std::get<std::string>(rows.at(0).columns[0]), std::get<std::int64_t>(rows.at(0).columns[1])};
  }

  std::filesystem::path root;
  std::filesystem::path path;
};

TEST_F(PluginStore, ListsReadOnlyTheOfficialRowWhenDevelopmentIsOff) {
  Connection c = open();
  // An empty store lists nothing and is not an error.
  EXPECT_TRUE(ids(c, store_sql::kS3).empty());
  EXPECT_TRUE(c.query_all(store_sql::kS4, {Value{std::int64_t{0}}})->empty());
  install(c, store_package_text("dev.a"), {"storage"});
  install(c, testing::countdown_package_text(), {"storage", "ui.desktop"});
  install(c, store_package_text("dev.z"), {"storage"});
  EXPECT_EQ(ids(c, store_sql::kS3), std::vector<std::string>{"zarp.countdown"});
  auto rows = c.query_all(store_sql::kS4, {Value{std::int64_t{0}}}).value();
  ASSERT_EQ(rows.size(), 1u);
  // The same statement with the flag at 1 returns the two development rows as well, so the rows
  // were hidden before, not missing.
  auto all = c.query_all(store_sql::kS3, {Value{std::int64_t{1}}}).value();
  EXPECT_EQ(all.size(), 3u);
  EXPECT_EQ(std::get<std::string>(all[0].columns[0]), "dev.a");
}

TEST_F(PluginStore, ReinstallKeepsEnabledDataAndRevision) {
  Connection c = open();
  const std::string first = install(c, store_package_text("dev.a"), {"storage"});
  LocalBinding binding{path, "dev.a", first, "ctx", 1};
  // Moves the row from its initial revision to 1, which gives the reinstall some data and a
  // revision to keep.
  ASSERT_TRUE(write_plugin_data(binding, Json{{"n", 1}}, 1).ok());
  ASSERT_TRUE(c.execute(store_sql::kS7, {Value{std::int64_t{0}}, Value{std::string("dev.a")}}).ok());
  std::string other = store_package_text("dev.a");
  // The 9 characters replaced are exactly `"a.js":""`. The manifest and its id stay the same, so
  // this is a reinstall of dev.a with another digest.
  other.replace(other.find(R"("a.js":"")"), 9, R"("a.js":"//2")");
  const std::string second = install(c, other, {"storage"});
  ASSERT_NE(first, second);
  // Only the package and its digest are new; a reinstall that reset the other columns would switch
  // the plugin back on and lose its data.
  auto row = c.query_all("SELECT enabled,digest,data,revision FROM plugins WHERE id='dev.a'").value().at(0);
  EXPECT_EQ(std::get<std::int64_t>(row.columns[0]), 0);
  EXPECT_EQ(std::get<std::string>(row.columns[1]), second);
  EXPECT_EQ(std::get<std::string>(row.columns[2]), R"({"n":1})");
  EXPECT_EQ(std::get<std::int64_t>(row.columns[3]), 1);
}

TEST_F(PluginStore, DataWriteIsACompareAndSet) {
  struct Case {
    const char* name;
    std::function<void(Connection&, LocalBinding&)> change;  // between the first write and the tested one
    bool accepted;
  };
  // Each case changes one thing the write depends on: the enabled flag, the row's existence, the
  // package digest or the revision. The first case changes nothing and shows that the write itself
  // is sound.
  const std::vector<Case> cases = {
      {"unchanged row", [](Connection&, LocalBinding&) {}, true},
      {"disabled",
       [](Connection& c, LocalBinding&) {
         ASSERT_TRUE(c.execute(store_sql::kS7, {Value{std::int64_t{0}}, Value{std::string("dev.a")}}).ok());
       },
       false},
      {"removed", [](Connection& c, LocalBinding&) { ASSERT_TRUE(c.execute(store_sql::kS9, {Value{"dev.a"}}).ok()); },
       false},
      {"reinstalled with another package",
       [this](Connection& c, LocalBinding&) {
         // The binding still holds the first digest, so data from the old code must not land in
         // the row of the new package.
         std::string other = store_package_text("dev.a");
         other.replace(other.find(R"("a.js":"")"), 9, R"("a.js":"//2")");
         install(c, other, {"storage"});
       },
       false},
      {"revision moved on",
       [](Connection& c, LocalBinding&) {
         // The tested write carries revision 2, which is behind the stored 5.
         ASSERT_TRUE(c.execute("UPDATE plugins SET revision=5 WHERE id='dev.a'").ok());
       },
       false},
  };
  for (const Case& test : cases) {
    // The connection of the previous case was closed at the end of its turn, so the file can be
    // removed and each case begins with an empty store.
    std::filesystem::remove(path);
    Connection c = open();
    const std::string digest = install(c, store_package_text("dev.a"), {"storage"});
    LocalBinding binding{path, "dev.a", digest, "ctx", 1};
    // This write brings the row to revision 1, and the tested one below carries 2. It must succeed
    // in each case, or a later refusal would prove nothing about the change.
    ASSERT_TRUE(write_plugin_data(binding, Json{{"n", 1}}, 1).ok()) << test.name;
    test.change(c, binding);
    auto before = c.query_all("SELECT data,revision,digest FROM plugins WHERE id='dev.a'").value();
    auto written = write_plugin_data(binding, Json{{"n", 2}}, 2);
    EXPECT_EQ(written.ok(), test.accepted) << test.name;
    // A refused write has to leave the row exactly as it was. For the removed plugin both queries
    // are empty, which also shows that the write did not bring the row back.
    if (!test.accepted) {
      EXPECT_EQ(written.error(), errors::kLocalStateConflict) << test.name;
      auto after = c.query_all("SELECT data,revision,digest FROM plugins WHERE id='dev.a'").value();
      ASSERT_EQ(after.size(), before.size());
      if (!after.empty()) {
        EXPECT_EQ(after[0].columns, before[0].columns) << test.name;
      }
    }
  }
  // Two writes that carry the same new revision: only the first lands.
  std::filesystem::remove(path);
  Connection c = open();
  // The binding takes the digest that install() returns, so the row and the binding agree and only
  // the revision can cause the refusal below.
  LocalBinding binding{path, "dev.a", install(c, store_package_text("dev.a"), {"storage"}), "ctx", 1};
  EXPECT_TRUE(write_plugin_data(binding, Json{{"n", 1}}, 1).ok());
  EXPECT_EQ(write_plugin_data(binding, Json{{"n", 9}}, 1).error(), errors::kLocalStateConflict);
  // The row still holds n = 1, so the second write did not replace the data before it was refused.
  EXPECT_EQ(data_of(c, "dev.a"), std::make_pair(std::string(R"({"n":1})"), std::int64_t{1}));
}

TEST_F(PluginStore, BackupRecordReader) {
  Backup backup;
  backup.package = read_package(testing::countdown_package_text("1.0.0")).value();
  backup.grants = {"storage", "ui.desktop"};
  backup.digest = text_digest(encode_package(backup.package));
  backup.data = Json{{"left", 3}};
  backup.revision = 4;
  backup.enabled = true;
  // The record the reader must accept; the cases below are made from it by one change each, so a
  // refusal can be traced to that change.
  const std::string good = write_backup(backup);
  auto read = read_backup(good);
  ASSERT_TRUE(read.ok()) << read.error();
  // Reading and writing again gives the same text, so no member is lost or altered on the way.
  EXPECT_EQ(write_backup(*read), good);

  // Parses the good record afresh for each edit, so changes do not pile up from case to case.
  auto edited = [&](const std::function<void(Json&)>& edit) {
    Json value = Json::parse(good);
    edit(value);
    return dump_json(value);
  };
  Json many = Json::object();
  for (int i = 0; i < 65; ++i) many["k" + std::to_string(i)] = i;
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  // Limits are tried on both sides where it matters: a key of 64 characters passes and one of 65
  // does not, and revision 2^53 - 1 passes and 2^53 does not. The doubled member is spliced in as
  // text, because a Json object cannot hold a key twice. The last case pads with spaces to
  // 2,097,152 + 32,768 + 1 = 2,129,921 bytes; the padding is valid JSON, so only the size can
  // refuse it.
  const std::vector<Case> cases = {
      {"unknown extra member", edited([](Json& b) { b["note"] = "later writer"; }), true},
      {"member missing", edited([](Json& b) { b.erase("enabled"); }), false},
      {"member twice", good.substr(0, good.size() - 1) + R"(,"enabled":false})", false},
      {"65 data members", edited([&](Json& b) { b["data"] = many; }), false},
      {"data key of 65 characters", edited([](Json& b) {
         b["data"] = Json{{std::string(65, 'k'), 1}};
       }),
       false},
      {"data key of 64 characters", edited([](Json& b) {
         b["data"] = Json{{std::string(64, 'k'), 1}};
       }),
       true},
      {"data key with a space", edited([](Json& b) {
         b["data"] = Json{{"a b", 1}};
       }),
       false},
      {"revision 2^53", edited([](Json& b) { b["revision"] = std::uint64_t{1} << 53; }), false},
      {"revision 2^53 - 1", edited([](Json& b) { b["revision"] = (std::uint64_t{1} << 53) - 1; }), true},
      {"digest of another package", edited([](Json& b) { b["digest"] = std::string(64, '0'); }), false},
      {"package of a development plugin",
       edited([](Json& b) { b["package"] = Json::parse(store_package_text("dev.a")); }), false},
      {"data of 16 KiB and more", edited([](Json& b) {
         // The string alone has kMaxDataBytes characters, so the key, quotes and braces around it
         // take the encoded data over the limit.
         b["data"] = Json{{"k", std::string(kMaxDataBytes, 'x')}};
       }),
       false},
      {"over 2 MiB plus 32 KiB", good + std::string(2'129'921 - good.size(), ' '), false},
  };
  for (const Case& c : cases) {
    auto result = read_backup(c.text);
    EXPECT_EQ(result.ok(), c.accepted) << c.name;
    if (!result.ok()) {
      // Each refusal gives the same error, whichever rule was broken.
      EXPECT_EQ(result.error(), errors::kLocalStorageInvalid) << c.name;
    }
  }
}

TEST_F(PluginStore, OfficialRecordCheck) {
  testing::OfficialSigner signer(root / "signer");
  const std::string payload = testing::countdown_package_text("1.1.0");
  const std::string envelope = signer.envelope(kPackagePrefix, payload);
  const DevPackage package = read_package(payload).value();
  const std::string digest = text_digest(encode_package(package));
  // The source is built from values and handed to the check, so this test needs none of the
  // environment variables that name a source.
  auto source = official_source_from({"https://plugins.example", signer.public_key_base64()});
  ASSERT_TRUE(source.ok());

  Connection c = open();
  ASSERT_TRUE(ensure_official_tables(c).ok());
  // Not stored yet.
  EXPECT_EQ(check_official_record(c, package, digest, source).error(), errors::kOfficialSignature);
  // The envelope is stored under the digest of the re-encoded package, the same digest the check
  // is given to find it.
  ASSERT_TRUE(
      c.execute(store_sql::kS18, {Value{digest}, Value{db::sqlite::Blob(envelope.begin(), envelope.end())}}).ok());
  EXPECT_TRUE(check_official_record(c, package, digest, source).ok());
  // The row's package differs from the envelope's.
  const DevPackage other = read_package(testing::countdown_package_text("1.1.0", "export const x = 1;")).value();
  // The envelope is found and its signature holds, but it signs another package. A valid signature
  // in the store is thus not enough: the row has to contain what was signed.
  EXPECT_EQ(check_official_record(c, other, digest, source).error(), errors::kOfficialSignature);
  // Another key no longer verifies the stored envelope.
  testing::OfficialSigner stranger(root / "stranger");
  // Same origin, other key: the stored envelope is verified again at each check, not taken as good
  // because it was once stored.
  auto wrong = official_source_from({"https://plugins.example", stranger.public_key_base64()});
  EXPECT_EQ(check_official_record(c, package, digest, wrong).error(), errors::kOfficialSignature);
  // This build names no source.
  EXPECT_EQ(check_official_record(c, package, digest).error(), errors::kOfficialUnconfigured);
  // A development package is not the official record's business.
  EXPECT_TRUE(check_official_record(c, read_package(store_package_text("dev.a")).value(), "x").ok());
}

TEST_F(PluginStore, DeleteOfficialPluginKeepsOnlyTheVersionRow) {
  Connection c = open();
  ASSERT_TRUE(ensure_official_tables(c).ok());
  install(c, testing::countdown_package_text(), {"storage", "ui.desktop"});
  install(c, store_package_text("dev.a"), {"storage"});
  // The envelopes are two arbitrary bytes and the previous record is a bare `{}`. The deletion
  // still succeeds, so it does not depend on either being readable.
  for (const char* digest : {"d1", "d2", "d3"})
    ASSERT_TRUE(c.execute(store_sql::kS18, {Value{std::string(digest)}, Value{db::sqlite::Blob{1, 2}}}).ok());
  ASSERT_TRUE(c.execute(store_sql::kS17, {Value{std::string("zarp.countdown")}, Value{std::string("{}")}}).ok());
  ASSERT_TRUE(c.execute(store_sql::kS20, {Value{std::string("1.0.0")}}).ok());
  ASSERT_TRUE(delete_official_plugin(c).ok());
  auto count = [&](std::string_view sql) { return std::get<std::int64_t>(c.query_all(sql)->at(0).columns[0]); };
  EXPECT_EQ(count("SELECT COUNT(*) FROM plugins WHERE id='zarp.countdown'"), 0);
  // The one row left is dev.a: deleting the official plugin does not touch development plugins.
  EXPECT_EQ(count("SELECT COUNT(*) FROM plugins"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM official_plugin_packages"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM official_plugin_previous"), 0);
  // The version row outlives the plugin, so the version recorded before the deletion is still
  // known afterwards.
  EXPECT_EQ(count("SELECT COUNT(*) FROM official_plugin_versions"), 1);
  // Twice: nothing left to delete, no failure.
  EXPECT_TRUE(delete_official_plugin(c).ok());
}

TEST_F(PluginStore, FileModeAndLinks) {
  { Connection c = open(); }
  // Loosens the mode on an existing file, so the next open has to tighten it again and not only
  // set it on creation.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  { Connection c = open(); }
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode, leaving the permissions: read and write for the
  // owner, nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The link leads to a real store made by open_plugin_store, so it is refused for being a link
  // and not for what it points at.
  const auto target = root / "elsewhere.sqlite";
  { auto c = open_plugin_store(target); }
  const auto link = root / "linked" / "plugins.sqlite";
  std::filesystem::create_directories(link.parent_path());
  std::filesystem::create_symlink(target, link);
  EXPECT_EQ(open_plugin_store(link).error(), errors::kLocalStorage);
  // The data write meets the same refusal. The error is the storage one and not a state conflict,
  // so it failed at opening the file and never got to compare rows.
  EXPECT_EQ(write_plugin_data(LocalBinding{link, "dev.a", "d", "c", 1}, Json::object(), 1).error(),
            errors::kLocalStorage);
}

TEST_F(PluginStore, GrantsText) {
  // Spaces around the array are accepted and the order of the grants is kept.
  EXPECT_EQ(parse_grants(R"( ["storage","ui.tray"] )").value(), (std::vector<std::string>{"storage", "ui.tray"}));
  // Refused are text after the array, an element that is not a string, an object, empty text and
  // an array cut short. The empty text is an error, not an empty list of grants.
  for (const char* bad : {R"(["storage"] x)", R"([1])", R"({"a":1})", "", R"(["a",)"})
    EXPECT_FALSE(parse_grants(bad).ok()) << bad;
}

}  // namespace
}  // namespace zarp::plugin_webview
