// The installed-plugin commands over the scripted engine and real store
// files: the list and its package memory, enable and install with their
// limits, the row checks of loading, the host command's request memory, and
// the official plugin's removal.
#include "local_fixture.h"

namespace zarp::plugin_webview {
namespace {

using db::sqlite::Value;
using testing::dev_package_text;

// Calls the commands as the main window with epoch 1 and the current token, so a test spells these
// out only where it wants them wrong.
class LocalCommands : public testing::LocalFixture {
 protected:
  Result<std::string> list() { return plugin_local_list(host(), "main", 1, token()); }
  Json list_json() {
    auto text = list();
    EXPECT_TRUE(text.ok()) << text.error();
    return text.ok() ? Json::parse(*text) : Json();
  }
  // A separate connection to the file the host uses, so a test can change rows without the host
  // noticing.
  db::sqlite::Connection store() { return open_plugin_store(store_path()).value(); }
  // The first runtime of the official plugin, or an empty text if there is none.
  std::string countdown_key() {
    std::lock_guard lock(host().runtimes_mutex);
    for (const auto& [key, e] : host().runtimes)
      if (e.info.plugin_id == kOfficialPluginId) return key;
    return "";
  }
};

TEST_F(LocalCommands, ListShowsOnlyTheOfficialPluginWithoutDevelopmentFeatures) {
  // Turns the development features off. The dev.a row below is then in the store but must not be
  // listed.
  make_host(false);
  ASSERT_TRUE(scope().ok());
  EXPECT_EQ(*list(), "[]");
  put_row(dev_package_text("dev.a"), {"ui.island"}, false);
  put_countdown("1.0.0");
  const Json items = list_json();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["manifest"]["id"], "zarp.countdown");
  EXPECT_EQ(items[0]["session"], nullptr);
  EXPECT_EQ(items[0]["previousVersion"], nullptr);
  std::vector<std::string> members;
  for (auto it = items[0].begin(); it != items[0].end(); ++it) members.push_back(it.key());
  // Compares the order of the members too, not just their presence.
  EXPECT_EQ(members,
            (std::vector<std::string>{"manifest", "digest", "enabled", "grants", "session", "previousVersion"}));
  // A plugin window is refused for being the caller it is, and epoch 2 because the scope was set
  // for epoch 1.
  EXPECT_EQ(plugin_local_list(host(), "plugin-dev-x", 1, token()).error(), errors::kDevUnavailable);
  EXPECT_EQ(plugin_local_list(host(), "main", 2, token()).error(), errors::kLocalScopeExpired);
}

// With development features a development plugin that was installed (and
// runs) is listed beside the official one, so the market can show and remove it.
TEST_F(LocalCommands, ListShowsInstalledDevelopmentPluginsWithDevelopmentFeatures) {
  ASSERT_TRUE(scope().ok());
  put_countdown("1.0.0");
  const DevPackage tray = read_package(dev_package_text("dev.tray", R"(["storage","ui.tray"])")).value();
  const auto installed = plugin_local_install(host(), "main", tray, {"storage", "ui.tray"}, 1, token());
  ASSERT_TRUE(installed.ok()) << installed.error();
  const Json items = list_json();
  ASSERT_EQ(items.size(), 2u);
  // The countdown was stored first and is listed second, so the list does not follow the order of
  // insertion.
  EXPECT_EQ(items[0]["manifest"]["id"], "dev.tray");
  EXPECT_EQ(items[0]["enabled"], true);
  EXPECT_EQ(items[1]["manifest"]["id"], "zarp.countdown");
  // The install answers with the list that holds it.
  EXPECT_EQ(Json::parse(*installed)[0]["manifest"]["id"], "dev.tray");
}

TEST_F(LocalCommands, ListReadsAPackageOncePerDigest) {
  ASSERT_TRUE(scope().ok());
  put_countdown("1.0.0");
  // Fills the package memory, on which the next step depends.
  ASSERT_TRUE(list().ok());
  // The stored text changes behind the digest: the remembered package serves.
  ASSERT_TRUE(store().execute("UPDATE plugins SET package=package||' ' WHERE id='zarp.countdown'").ok());
  ASSERT_TRUE(list().ok());
  // Once forgotten (an owner change empties the memory), the text is read and refused.
  {
    std::lock_guard lock(host().memory_mutex);
    host().package_memory.clear();
  }
  EXPECT_EQ(list().error(), errors::kLocalStorageInvalid);
}

TEST_F(LocalCommands, EnableAndCountdownRuntime) {
  ASSERT_TRUE(scope().ok());
  put_countdown("1.0.0");
  // Switched off in the file directly, so the following enable really has something to start.
  ASSERT_TRUE(store().execute("UPDATE plugins SET enabled=0").ok());
  // No row exists for dev.a, and the answer is the same code that an unwelcome caller gets.
  EXPECT_EQ(plugin_local_enable(host(), "main", "dev.a", true, 1, token()).error(), errors::kDevUnavailable);
  auto enabled = plugin_local_enable(host(), "main", "zarp.countdown", true, 1, token());
  ASSERT_TRUE(enabled.ok()) << enabled.error();
  const Json items = Json::parse(*enabled);
  EXPECT_EQ(items[0]["enabled"], true);
  EXPECT_EQ(items[0]["session"]["info"]["source"], "official");
  // The command waits for the launch: the session is already running in the list it returns.
  EXPECT_EQ(items[0]["session"]["lifecycle"], "running");
  auto disabled = plugin_local_enable(host(), "main", "zarp.countdown", false, 1, token());
  ASSERT_TRUE(disabled.ok());
  EXPECT_EQ(Json::parse(*disabled)[0]["session"], nullptr);
  // Disabling removes the runtime entirely and does not leave a blocked one behind.
  EXPECT_TRUE(host().runtimes.empty());
}

// Four other plugins are enabled, which is the limit, so a fifth is refused. Disabling is not
// counted and passes even then.
TEST_F(LocalCommands, EnableLimitCountsOtherEnabledPlugins) {
  ASSERT_TRUE(scope().ok());
  for (const char* id : {"dev.a", "dev.b", "dev.c", "dev.d"}) put_row(dev_package_text(id), {"ui.island"});
  put_countdown();
  ASSERT_TRUE(store().execute("UPDATE plugins SET enabled=0 WHERE id='zarp.countdown'").ok());
  EXPECT_EQ(plugin_local_enable(host(), "main", "zarp.countdown", true, 1, token()).error(), errors::kSessionLimit);
  EXPECT_TRUE(plugin_local_enable(host(), "main", "zarp.countdown", false, 1, token()).ok());
}

TEST_F(LocalCommands, InstallRules) {
  ASSERT_TRUE(scope().ok());
  const DevPackage tray = read_package(dev_package_text("dev.tray", R"(["storage","ui.tray"])")).value();
  // Completed from the permissions: host API 2..2 and one tray card.
  ASSERT_TRUE(plugin_local_install(host(), "main", tray, {"storage", "ui.tray"}, 1, token()).ok());
  auto rows = store().query_all("SELECT package,enabled FROM plugins WHERE id='dev.tray'").value();
  const DevPackage stored = read_package(std::get<std::string>(rows.at(0).columns[0])).value();
  ASSERT_TRUE(stored.manifest.host_api.has_value());
  EXPECT_EQ(stored.manifest.host_api->min, 2u);
  ASSERT_EQ(stored.manifest.contributions->size(), 1u);
  const Contribution& c = stored.manifest.contributions->front();
  EXPECT_EQ(std::vector<std::string>({c.id, c.surface, c.component, c.permission}),
            (std::vector<std::string>{"tray", "tray", "card", "ui.tray"}));
  // The command comes from the package itself and is carried into the completed card.
  EXPECT_EQ(c.commands, std::vector<std::string>{"go"});

  const DevPackage official = read_package(testing::countdown_package_text()).value();
  // The official plugin cannot come in through the local install, even with features, caller and
  // token all in order.
  EXPECT_EQ(plugin_local_install(host(), "main", official, {"storage", "ui.desktop"}, 1, token()).error(),
            errors::kInvalidPackage);
  EXPECT_EQ(plugin_local_install(host(), "plugin-dev-x", tray, {"storage", "ui.tray"}, 1, token()).error(),
            errors::kDevUnavailable);
  make_host(false);
  // The token is wrong as well, yet the answer is about the features, so that check comes before
  // the scope check.
  EXPECT_EQ(plugin_local_install(host(), "main", tray, {"storage", "ui.tray"}, 1, "any").error(),
            errors::kDevUnavailable);
}

TEST_F(LocalCommands, InstallLimits) {
  ASSERT_TRUE(scope().ok());
  for (const char* id : {"dev.a", "dev.b", "dev.c", "dev.d"}) put_row(dev_package_text(id), {"ui.island"});
  // Disabled, so it takes one of the places for installed plugins but none of those for enabled
  // ones.
  put_row(dev_package_text("dev.off"), {"ui.island"}, false);
  const DevPackage fresh = read_package(dev_package_text("dev.new")).value();
  EXPECT_EQ(plugin_local_install(host(), "main", fresh, {"ui.island"}, 1, token()).error(), errors::kSessionLimit);
  // Reinstalling a disabled plugin passes, stays disabled and is not launched.
  DevPackage again = read_package(dev_package_text("dev.off")).value();
  // A changed file gives the package another digest, so this is a real replacement and not a
  // repeat of the same content.
  again.files["a.js"] = "// 2";
  const std::size_t runtimes = host().runtimes.size();
  ASSERT_TRUE(plugin_local_install(host(), "main", again, {"ui.island"}, 1, token()).ok());
  // The host must have as many runtimes after the reinstall as before it.
  EXPECT_EQ(host().runtimes.size(), runtimes);
  auto rows = store().query_all("SELECT enabled FROM plugins WHERE id='dev.off'").value();
  EXPECT_EQ(std::get<std::int64_t>(rows.at(0).columns[0]), 0);
  // 16 rows: a new id is refused, a reinstall passes.
  for (int i = 0; i < 11; ++i) put_row(dev_package_text("dev.x" + std::to_string(i)), {"ui.island"}, false);
  EXPECT_EQ(plugin_local_install(host(), "main", fresh, {"ui.island"}, 1, token()).error(),
            errors::kLocalInstallationLimit);
  EXPECT_TRUE(plugin_local_install(host(), "main", again, {"ui.island"}, 1, token()).ok());
  // A 17th row fails every load.
  put_row(dev_package_text("dev.x99"), {"ui.island"}, false);
  // The install command would not let it come to this, so the row is again written past it.
  // Loading refuses the whole store instead of leaving out a plugin.
  EXPECT_EQ(load_installed_plugins(host(), store_path()).error(), errors::kLocalInstallationLimit);
}

// Each case damages one column of a good row by SQL and expects the code of the check that has to
// catch it.
TEST_F(LocalCommands, LoadChecksEveryRow) {
  ASSERT_TRUE(scope().ok());
  struct Case {
    const char* name;
    std::string sql;
    std::string_view code;
  };
  // The values sit just past their bounds. Keys may have 64 bytes, so 65 fail. 2^53 is one more
  // than 2^53 - 1, the largest number up to which a JavaScript number holds every integer exactly.
  // The last case has well-formed grants, but the package asks for ui.island.
  const std::vector<Case> cases = {
      {"reformatted package text", "UPDATE plugins SET package=' '||package", errors::kLocalPackageChanged},
      {"data key of 65 bytes", R"(UPDATE plugins SET data='{")" + std::string(65, 'k') + R"(":1}')",
       errors::kLocalStorageInvalid},
      {"revision 2^53", "UPDATE plugins SET revision=9007199254740992", errors::kLocalStorageInvalid},
      {"grants not strings", "UPDATE plugins SET grants='[1]'", errors::kLocalStorageInvalid},
      {"grants other than the permissions", R"(UPDATE plugins SET grants='["storage"]')", errors::kInvalidPackage},
  };
  for (const Case& c : cases) {
    // A new row for each case, so that the damage of one does not decide the next.
    ASSERT_TRUE(store().execute("DELETE FROM plugins").ok());
    put_row(dev_package_text("dev.a"), {"ui.island"}, false);
    ASSERT_TRUE(store().execute(c.sql).ok()) << c.name;
    auto loaded = load_installed_plugins(host(), store_path());
    ASSERT_FALSE(loaded.ok()) << c.name;
    EXPECT_EQ(loaded.error(), c.code) << c.name;
  }
  // An official row without its envelope is not trusted.
  ASSERT_TRUE(store().execute("DELETE FROM plugins").ok());
  // put_row writes the plugin row alone. The signature check then finds no envelope under its
  // digest, however correct the package is.
  put_row(testing::countdown_package_text(), {"storage", "ui.desktop"});
  EXPECT_EQ(load_installed_plugins(host(), store_path()).error(), errors::kOfficialSignature);
}

TEST_F(LocalCommands, FailedLaunchStaysBlockedAndTheCommandAnswers) {
  ASSERT_TRUE(scope().ok());
  put_countdown();
  ASSERT_TRUE(store().execute("UPDATE plugins SET enabled=0").ok());
  // The page never reports back, so the launch runs into its timeout. Enabling still succeeds, and
  // the failure is shown in the session.
  pages_answer = false;
  auto enabled = plugin_local_enable(host(), "main", "zarp.countdown", true, 1, token());
  ASSERT_TRUE(enabled.ok()) << enabled.error();
  const Json session = Json::parse(*enabled)[0]["session"];
  EXPECT_EQ(session["lifecycle"], "blocked");
  EXPECT_EQ(session["failure"], "plugin_startup_timeout");
  // A failure before any window also blocks, rather than leaving "starting".
  pages_answer = true;
  // Now the window itself cannot be opened. The plugin is already enabled and blocked, so this
  // also shows that enabling it again tries a new launch.
  fake->world->open_failure = std::string(errors::kWebviewFailed);
  enabled = plugin_local_enable(host(), "main", "zarp.countdown", true, 1, token());
  ASSERT_TRUE(enabled.ok());
  EXPECT_EQ(Json::parse(*enabled)[0]["session"]["failure"], "plugin_dev_webview_failed");
}

// Sends commands to a running countdown and counts the scripts that reach its window, since an
// answer alone does not show whether something was delivered.
TEST_F(LocalCommands, HostCommands) {
  ASSERT_TRUE(scope().ok());
  put_countdown("1.0.0");
  ASSERT_TRUE(plugin_local_enable(host(), "main", "zarp.countdown", true, 1, token()).ok());
  const std::string key = countdown_key();
  ASSERT_FALSE(key.empty());
  const std::string label = fake->label_of(key);
  // Builds a request that would be accepted, so each case below is wrong in a single respect.
  auto request = [](std::string id, std::string command) {
    return HostCommand{2, std::move(id), "zarp.countdown", "1.0.0", std::move(command), Json::object()};
  };
  auto send = [&](const HostCommand& r) { return plugin_local_command(host(), "main", key, r, 1, token()); };
  auto deliveries = [&] { return fake->world->scripts_of(label).size(); };

  auto answer = send(request("r1", "reset"));
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(dump_json(*answer),
            R"({"apiVersion":2,"requestId":"r1","pluginId":"zarp.countdown","status":"dispatched"})");
  EXPECT_EQ(deliveries(), 1u);
  // The same id with the same command is answered as before, and the count stays at 1.
  ASSERT_TRUE(send(request("r1", "reset")).ok());
  EXPECT_EQ(deliveries(), 1u) << "a repeated request is delivered once";

  struct Case {
    const char* name;
    HostCommand r;
    std::string_view code;
  };
  HostCommand v1 = request("r2", "reset");
  v1.api_version = 1;
  HostCommand with_args = request("r3", "reset");
  with_args.args["x"] = 1;
  HostCommand other_version = request("r4", "reset");
  other_version.version = "1.0.1";
  HostCommand other_plugin = request("r5", "reset");
  other_plugin.plugin_id = "dev.a";
  // The id may have 128 bytes, so 129 fail. All but the last are denied as commands; a wrong
  // plugin id is answered as unavailable.
  const std::vector<Case> cases = {
      {"api version 1", v1, errors::kCommandDenied},
      {"empty request id", request("", "reset"), errors::kCommandDenied},
      {"129-byte request id", request(std::string(129, 'r'), "reset"), errors::kCommandDenied},
      {"arguments", with_args, errors::kCommandDenied},
      {"command not in the manifest", request("r6", "explode"), errors::kCommandDenied},
      {"other version", other_version, errors::kCommandDenied},
      {"other plugin", other_plugin, errors::kDevUnavailable},
  };
  for (const Case& c : cases) EXPECT_EQ(send(c.r).error(), c.code) << c.name;
  // None of the refused requests reached the page.
  EXPECT_EQ(deliveries(), 1u);

  // Reusing an identifier with another command conflicts until 128 newer ones push it out.
  DevPackage two = read_package(testing::countdown_package_text("1.0.0")).value();
  {
    std::lock_guard lock(host().runtimes_mutex);
    // Adds "pause" to the live manifest. Otherwise the next request would be denied as an unknown
    // command, before the reuse of its id came into play.
    host().runtimes.at(key).package.manifest.commands.push_back("pause");
  }
  EXPECT_EQ(send(request("r1", "pause")).error(), errors::kRequestConflict);
  // n0 to n127 are 128 new ids, just enough to push r1 out of the memory, after which it counts as
  // new.
  for (int i = 0; i < 128; ++i) ASSERT_TRUE(send(request("n" + std::to_string(i), "reset")).ok());
  EXPECT_TRUE(send(request("r1", "pause")).ok());
  EXPECT_EQ(plugin_local_command(host(), "main", key, request("z", "reset"), 1, "old-token").error(),
            errors::kLocalScopeExpired);
}

TEST_F(LocalCommands, RemoveTheOfficialPlugin) {
  ASSERT_TRUE(scope().ok());
  put_countdown("1.0.0");
  ASSERT_TRUE(plugin_local_enable(host(), "main", "zarp.countdown", true, 1, token()).ok());
  {
    auto c = store();
    // An envelope under a digest that no row uses, and a remembered version. Removal must delete
    // the first along with the current envelope and keep the second.
    ASSERT_TRUE(c.execute(store_sql::kS18, {Value{std::string("other-digest")}, Value{db::sqlite::Blob{1}}}).ok());
    ASSERT_TRUE(c.execute(store_sql::kS20, {Value{std::string("1.0.0")}}).ok());
  }
  // A second runtime bound to the countdown of another owner's store.
  auto second = register_runtime_entry(host(), read_package(testing::countdown_package_text()).value(),
                                       {"storage", "ui.desktop"}, 1);
  ASSERT_TRUE(second.ok());
  // Its store path is not the current one, so the test shows that removal closes the plugin's
  // runtimes whatever store they are bound to.
  host().runtimes.at(second->id).binding = LocalBinding{"/elsewhere/plugins.sqlite", "zarp.countdown", "d", "c", 1};

  // Wrong caller, a plugin that is not installed and an old token, each refused before the command
  // closes anything.
  EXPECT_EQ(plugin_local_remove(host(), "plugin-dev-x", "zarp.countdown", 1, token()).error(), errors::kDevUnavailable);
  EXPECT_EQ(plugin_local_remove(host(), "main", "dev.a", 1, token()).error(), errors::kDevUnavailable);
  EXPECT_EQ(plugin_local_remove(host(), "main", "zarp.countdown", 1, "stale").error(), errors::kLocalScopeExpired);
  EXPECT_EQ(host().runtimes.size(), 2u) << "nothing closed by refused calls";

  auto removed = plugin_local_remove(host(), "main", "zarp.countdown", 1, token());
  ASSERT_TRUE(removed.ok()) << removed.error();
  EXPECT_EQ(*removed, "[]");
  // The runtime bound to the other store is gone too.
  EXPECT_TRUE(host().runtimes.empty());
  auto count = [&](std::string_view sql) { return std::get<std::int64_t>(store().query_all(sql)->at(0).columns[0]); };
  EXPECT_EQ(count("SELECT COUNT(*) FROM official_plugin_packages"), 0);
  // The version outlives the plugin, so a later install is still held against it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM official_plugin_versions"), 1);
  // Removing it a second time is no error and gives the same empty list.
  EXPECT_EQ(*plugin_local_remove(host(), "main", "zarp.countdown", 1, token()), "[]");
}

}  // namespace
}  // namespace zarp::plugin_webview
