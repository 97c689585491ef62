// The parts of the algorithm that the compiled data does not exercise (deny
// entries, web-view patterns, remote-origin grants), on a small table.
#include <gtest/gtest.h>

#include "zarp/acl/authorize.h"

namespace zarp::acl {
namespace {

constexpr std::string_view kMain[] = {"main"};
constexpr std::string_view kPanes[] = {"pane-*"};
constexpr std::string_view kAny[] = {"*"};

const Grant kLocalMain[] = {{"", kMain, {}, std::nullopt}};
const Grant kWebviewPane[] = {{"", {}, kPanes, std::uint64_t{7}}};
const Grant kRemoteDocs[] = {{"https://docs.example/*", kAny, {}, std::nullopt}, {"", kMain, {}, std::nullopt}};
const Grant kDenyLocal[] = {{"", {}, {}, std::nullopt}};

// Sorted by key.
const GrantEntry kGrants[] = {
    {"alpha", kLocalMain}, {"beta", kWebviewPane}, {"delta", kRemoteDocs}, {"gamma", kLocalMain}};
const GrantEntry kDenies[] = {{"gamma", kDenyLocal}};
const AclTables kTables{kGrants, kDenies};

std::optional<std::string> call(std::string_view key, std::string_view window, std::string_view webview,
                                OriginKind kind = OriginKind::app, std::string_view origin = "zarp-app://localhost") {
  return authorize(kTables, key, window, webview, kind, origin);
}

TEST(AuthorizeFixtureTest, DenyEntryRefusesEvenAGrantedKey) {
  EXPECT_FALSE(call("alpha", "main", "main"));
  EXPECT_EQ(call("gamma", "main", "main"), "Command gamma not allowed by ACL");
  // The grant itself still matches; only the deny step refuses.
  EXPECT_EQ(matching_grants(kTables, "gamma", "main", "main", OriginKind::app, "zarp-app://localhost").size(), 1u);
  // A local-only deny entry does not refuse a remote page, which then fails on grants alone.
  EXPECT_EQ(call("gamma", "main", "main", OriginKind::remote, "https://x"), "Command gamma not allowed by ACL");
}

TEST(AuthorizeFixtureTest, WebViewPatternAdmitsWhateverTheWindow) {
  EXPECT_FALSE(call("beta", "any-window", "pane-1"));
  EXPECT_EQ(call("beta", "pane-1", "main"), "Command beta not allowed by ACL");
  auto found = matching_grants(kTables, "beta", "w", "pane-", OriginKind::app, "zarp-app://localhost");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.front()->scope, std::uint64_t{7});
}

TEST(AuthorizeFixtureTest, RemoteGrantMatchesOnlyRemotePagesOfItsPattern) {
  EXPECT_FALSE(call("delta", "popup", "popup", OriginKind::remote, "https://docs.example/a"));
  EXPECT_EQ(call("delta", "popup", "popup", OriginKind::remote, "https://other.example/a"),
            "Command delta not allowed by ACL");
  // A local page in another window gets nothing from the remote grant.
  EXPECT_EQ(call("delta", "popup", "popup"), "Command delta not allowed by ACL");
  auto both = matching_grants(kTables, "delta", "main", "main", OriginKind::remote, "https://docs.example/x");
  EXPECT_EQ(both.size(), 1u);  // the local grant for main does not admit a remote page
  EXPECT_EQ(both.front(), &kRemoteDocs[0]);
}

TEST(AuthorizeFixtureTest, KeysAreLookedUpExactly) {
  for (std::string_view key : {"alph", "alphaa", "Alpha", "", "zeta"})
    EXPECT_EQ(call(key, "main", "main"), "Command " + std::string(key) + " not allowed by ACL") << key;
}

}  // namespace
}  // namespace zarp::acl
