// The scope of installed plugins over the scripted engine and real store
// files: scope requests and their ordering rules, suspends, the page-load
// reset, owner switches and the refused linked folder.
#include "local_fixture.h"

namespace zarp::plugin_webview {
namespace {

using testing::dev_package_text;

// Each test numbers its own epochs, leases and generations by hand, because the host compares them
// with what it accepted earlier in the same test.
class Scope : public testing::LocalFixture {
 protected:
  bool needs_official_source() const override { return false; }
  // The context defaults to token() read at the moment of the call, so a request after a page-load
  // reset carries the new token. Passing a text instead plays a page that still holds an old one.
  Result<std::string> request(std::string owner, std::uint64_t epoch, std::optional<std::string> lease,
                              std::uint64_t gen, std::optional<std::string> context = std::nullopt) {
    ScopeRequest r{std::move(owner), epoch, std::move(lease), context.value_or(token()), gen};
    return plugin_local_scope(host(), "main", r, data);
  }
  std::vector<std::string> runtime_states() {
    std::vector<std::string> out;
    std::lock_guard lock(host().runtimes_mutex);
    for (const auto& [key, e] : host().runtimes) out.push_back(e.state);
    return out;
  }
};

TEST_F(Scope, RequestRules) {
  EXPECT_EQ(plugin_local_context(host(), "plugin-dev-x").error(), errors::kDevUnavailable);
  // A malformed field answers kLocalScopeInvalid, while a well-formed request that is out of order
  // or carries the wrong token answers kLocalScopeExpired. None of these refusals uses up
  // generation 1, which the first good request below still gets.
  EXPECT_EQ(request("", 1, "l", 1).error(), errors::kLocalScopeInvalid);
  EXPECT_EQ(request(std::string(513, 'o'), 1, "l", 1).error(), errors::kLocalScopeInvalid);
  EXPECT_EQ(request("local", 1, std::string(129, 'l'), 1).error(), errors::kLocalScopeInvalid);
  EXPECT_EQ(request("local", 1, "l", 0).error(), errors::kLocalScopeExpired) << "generations start at 1";
  EXPECT_EQ(request("local", 1, "l", 1, "stale-token").error(), errors::kLocalScopeExpired);

  auto first = request("local", 1, std::nullopt, 1);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(*first, "[]");
  // The request named no lease, so the host made one. The test has to read it from the scope
  // before it can repeat the request.
  const std::string lease = host().scope->lease;
  EXPECT_EQ(lease.size(), 32u);
  EXPECT_TRUE(request("local", 1, lease, 1).ok()) << "the same request again";
  // A generation can be repeated only with the lease it was accepted with.
  EXPECT_EQ(request("local", 1, "other", 1).error(), errors::kLocalScopeExpired);
  // This moves the scope to epoch 2, so the next request fails on its epoch although its
  // generation, 3, is the newest yet.
  EXPECT_TRUE(request("local", 2, "l2", 2).ok());
  EXPECT_EQ(request("local", 1, "l3", 3).error(), errors::kLocalScopeExpired) << "older workspace epoch";
}

TEST_F(Scope, SuspendOrdering) {
  ASSERT_TRUE(request("local", 1, "a", 1).ok());
  // The suspend takes generation 2 for itself: a request at 2 is then too late, and 3 is the first
  // that passes.
  ASSERT_TRUE(plugin_local_suspend(host(), "main", 1, "a", token(), 2).ok());
  EXPECT_FALSE(host().scope.has_value());
  EXPECT_EQ(request("local", 1, "b", 2).error(), errors::kLocalScopeExpired);
  ASSERT_TRUE(request("local", 1, "c", 3).ok());
  // Older generation, or a stale token: no effect.
  EXPECT_TRUE(plugin_local_suspend(host(), "main", 1, "c", token(), 2).ok());
  // Generation 9 is newer than the scope's 3, so the stale token alone makes this call do nothing.
  // Both ignored suspends still report success, which is why the scope itself is checked next.
  EXPECT_TRUE(plugin_local_suspend(host(), "main", 1, "c", "stale", 9).ok());
  ASSERT_TRUE(host().scope.has_value());
  EXPECT_EQ(host().scope->lease, "c");
  EXPECT_EQ(plugin_local_suspend(host(), "plugin-dev-x", 1, "c", token(), 9).error(), errors::kDevUnavailable);
}

TEST_F(Scope, LaunchesEnabledPluginsAndSwitchesOwners) {
  ASSERT_TRUE(request("alice", 1, "a", 1).ok());
  put_row(dev_package_text("dev.one"), {"ui.island"}, true, "alice");
  put_row(dev_package_text("dev.off"), {"ui.island"}, false, "alice");
  // The rows were added after the first request, so it takes a second one, at a newer generation,
  // to launch them.
  ASSERT_TRUE(request("alice", 1, "a2", 2).ok());
  std::vector<std::string> keys;
  for (const auto& [key, e] : host().runtimes) keys.push_back(key);
  ASSERT_EQ(keys.size(), 1u) << "only the enabled plugin runs";
  EXPECT_EQ(fake->entry(keys[0]).state, states::kRunning);
  EXPECT_EQ(fake->entry(keys[0]).info.source, "local");
  // The binding carries the generation of the request that launched the runtime. It moves to 3
  // below while the key stays the same, which tells a rebind from a restart.
  EXPECT_EQ(fake->entry(keys[0]).binding->generation, 2u);

  // The same owner and epoch again: kept and rebound, not restarted.
  ASSERT_TRUE(request("alice", 1, "a3", 3).ok());
  ASSERT_EQ(host().runtimes.size(), 1u);
  EXPECT_EQ(host().runtimes.begin()->first, keys[0]);
  EXPECT_EQ(fake->entry(keys[0]).binding->generation, 3u);

  // Another owner: every installed runtime closes before the other store opens.
  const std::string label = fake->label_of(keys[0]);
  // The label was looked up before this request because the entry leaves the map with the switch.
  // Bob has no rows, so an empty map means that alice's runtime went and nothing replaced it.
  ASSERT_TRUE(request("bob", 1, "b", 4).ok());
  EXPECT_TRUE(host().runtimes.empty());
  EXPECT_NE(std::find(fake->world->closed.begin(), fake->world->closed.end(), label), fake->world->closed.end());
  EXPECT_TRUE(std::filesystem::exists(store_path("bob")));
}

TEST_F(Scope, SuspendDetachesAndTheNextScopeRelaunches) {
  ASSERT_TRUE(request("alice", 1, "a", 1).ok());
  put_row(dev_package_text("dev.one"), {"ui.island"}, true, "alice");
  ASSERT_TRUE(request("alice", 1, "a", 2).ok());
  const std::string key = host().runtimes.begin()->first;
  ASSERT_TRUE(plugin_local_suspend(host(), "main", 1, "a", token(), 3).ok());
  EXPECT_TRUE(host().runtimes.empty()) << "no new scope came: the detached runtimes close";
  ASSERT_TRUE(request("alice", 1, "a", 4).ok());
  ASSERT_EQ(host().runtimes.size(), 1u);
  // Owner, epoch and lease are the same as before the suspend, yet the key differs: after a
  // suspend the plugin is launched afresh, not rebound.
  EXPECT_NE(host().runtimes.begin()->first, key);
  EXPECT_EQ(host().runtimes.begin()->second.state, states::kRunning);
}

TEST_F(Scope, PageLoadResetClosesEverything) {
  ASSERT_TRUE(request("alice", 1, "a", 1).ok());
  put_row(dev_package_text("dev.one"), {"ui.island"}, true, "alice");
  ASSERT_TRUE(request("alice", 1, "a", 2).ok());
  const std::string old_token = token();
  // This runtime is registered directly, not launched from a store row, so the reset has to close
  // both kinds.
  auto dev = register_runtime_entry(host(), read_package(dev_package_text("dev.two")).value(), {"ui.island"}, 1);
  ASSERT_TRUE(dev.ok());
  ASSERT_EQ(host().runtimes.size(), 2u);
  reset_plugin_scope(host());
  EXPECT_TRUE(host().runtimes.empty());
  EXPECT_NE(token(), old_token);
  EXPECT_EQ(plugin_local_list(host(), "main", 1, old_token).error(), errors::kLocalScopeExpired);
  EXPECT_EQ(fake->world->card_lists.back(), "[]");
}

TEST_F(Scope, LinkedOwnerFolderIsRefused) {
  std::filesystem::create_directories(data / "local-plugins");
  std::filesystem::create_directories(data / "elsewhere");
  // The link sits at the hashed name where this owner's folder belongs, and its target exists, so
  // the refusal is not due to a missing folder.
  std::filesystem::create_directory_symlink(data / "elsewhere", data / "local-plugins" / sha256_hex("mallory"));
  EXPECT_EQ(request("mallory", 1, "m", 1).error(), errors::kLocalStorageInvalid);
}

}  // namespace
}  // namespace zarp::plugin_webview
