/*
 * Checks how cloud accounts are stored, read back and bound to a workspace, with the real database
 * code on one side and the fake cloud on the other. Each test starts with empty account tables,
 * signs in with a password grant or plants a row by hand, and then looks at owners, row counts and
 * error codes. Two derived ids run through the tests: the credential id, from both origins and the
 * user, and the workspace owner, from the backend, the user and the workspace. A row planted
 * without a binding has its credential id as owner, and keeps that owner once a load or a sign-in
 * binds it.
 */
#include "zarp/cloud_auth/account.h"

#include <gtest/gtest.h>

#include "cloud_fixture.h"
#include "zarp/base/crypto.h"
#include "zarp/cloud_auth/cloud_http.h"
#include "zarp/db/main_database.h"

namespace zarp::cloud_auth {
namespace {

using db::sqlite::Connection;
using db::sqlite::Value;
using testing::CloudTest;
using testing::kAlice;
using testing::kBob;
using testing::kFakeApiHost;

// A user whose personal workspace is another id than the user's own.
constexpr const char* kCarol = "0c1b2c3d-0000-4000-8000-00000000000c";
// Differs from the user id in its last two digits, which is enough for the account context to name
// a workspace other than the user.
constexpr const char* kCarolWorkspace = "0c1b2c3d-0000-4000-8000-0000000000ff";

// Adds to the cloud fixture a user with a separate workspace, a database connection and helpers
// that create accounts with and without a binding.
class AccountTest : public CloudTest {
 protected:
  void SetUp() override {
    // The base set-up comes first: it puts the fake back to its standard users, and Carol is added
    // on top of them.
    CloudTest::SetUp();
    cloud().add_user({kCarol, "carol@example.com", "carol-password", kCarolWorkspace, false});
    conn_ = std::make_unique<Connection>(db::db_open().value());
    // The data folder is shared by the whole test process, so rows of an earlier test would
    // otherwise still be there and upset the row counts.
    ASSERT_TRUE(conn_->execute_batch("DELETE FROM cloud_accounts; DELETE FROM cloud_account_bindings;").ok());
  }
  Connection& conn() { return *conn_; }

  // Takes a real grant from the fake's token endpoint, so the tokens in it are ones the fake
  // accepts in later requests.
  CloudGrant grant_for(const char* email, const char* password) {
    Json body = Json::object();
    body["email"] = email;
    body["password"] = password;
    return cloud_token_grant(config(), kGrantPassword, body).value();
  }
  // An account row written before bindings existed: its owner is its credential id.
  std::string unbound_account(const char* user_id, const char* email, const char* password) {
    // The grant has to be real, because loading the account later sends its access token to the
    // account context route.
    const CloudGrant grant = grant_for(email, password);
    const std::string owner = credential_owner(config(), user_id);
    EXPECT_TRUE(conn()
                    .execute("INSERT INTO cloud_accounts(owner,user_id,email,config) VALUES(?1,?2,?3,?4)",
                             {Value(owner), Value(std::string(user_id)), Value(std::string(email)),
                              Value(dump_json(cloud_config_json(config())))})
                    .ok());
    // The session is filed under the same string as the row's owner, which is where an unbound
    // account is expected to have it. The expiry lies an hour ahead, so the token counts as
    // current.
    EXPECT_TRUE(cloud_session_store(owner, {grant.access_token, grant.refresh_token, unix_now() + 3600, user_id}).ok());
    return owner;
  }
  std::int64_t bindings() { return conn().query_all("SELECT owner FROM cloud_account_bindings").value().size(); }

  std::unique_ptr<Connection> conn_;
};

// The two configurations differ in their publishable key alone and must give the same id, so
// changing the key does not turn a user into a new account.
TEST(DerivedIds, HashACompactArrayAndDependOnTheOriginsAndUserOnly) {
  const CloudConfig a{"https://api.example.com", "https://auth.example.com", "sb_publishable_one-key"};
  CloudConfig b = a;
  b.publishable_key = "sb_publishable_other-key";
  const std::string id = credential_owner(a, kAlice);
  EXPECT_EQ(id, "account:" + sha256_hex(std::string(R"(["https://api.example.com","https://auth.example.com",")") +
                                        kAlice + "\"]"));
  EXPECT_EQ(id, credential_owner(b, kAlice));
  EXPECT_NE(id, credential_owner(a, kBob));
  // The workspace owner leaves out the sign-in origin and hashes backend, user and workspace, in
  // that order.
  EXPECT_EQ(workspace_owner("https://api.example.com", kAlice, kBob),
            "account:" + sha256_hex(std::string(R"(["https://api.example.com",")") + kAlice + "\",\"" + kBob + "\"]"));
}

TEST_F(AccountTest, SigningInTwiceKeepsOneRowEachAndUpdatesOnlyWhatMayChange) {
  Result<CloudAccount> first = cloud_account_upsert(conn(), config(), grant_for("alice@example.com", "alice-password"));
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->owner, workspace_owner(config().backend_url, kAlice, kAlice));
  // Compares the reply as text, so the names, the order of the fields and the nested configuration
  // are all pinned.
  EXPECT_EQ(dump_json(account_reply_json(first.value())),
            R"({"owner":")" + first->owner + R"(","userId":")" + kAlice + R"(","workspaceId":")" + kAlice +
                R"(","email":"alice@example.com","config":)" + dump_json(cloud_config_json(config())) + "}");
  Result<CloudAccount> second =
      cloud_account_upsert(conn(), config(), grant_for("alice@example.com", "alice-password"));
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second->owner, first->owner);
  // The second sign-in has to update the rows it finds; a second row in either table would mean
  // the owner was not recognised.
  EXPECT_EQ(conn().query_all("SELECT owner FROM cloud_accounts").value().size(), 1u);
  EXPECT_EQ(bindings(), 1);
  // The session is stored under the credential id and the read agrees with the rows.
  EXPECT_EQ(cloud_session_read(second->credential_id).value().session.user_id, kAlice);
  Result<CloudAccount> read = cloud_account_read(conn(), first->owner);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->subject, kAlice);
  // A newly bound account has two different ids: its owner comes from the workspace, while its
  // session stays under the credential id.
  EXPECT_EQ(read->credential_id, credential_owner(config(), kAlice));
}

// Both ways in which a stored owner can disagree with what is derived from its row lead to
// CLOUD_INVALID_CONFIG, whereas an owner with no row at all means that a login is required.
TEST_F(AccountTest, AnAlteredBindingOrAnOwnerThatIsNotItsCredentialIdIsRefused) {
  const std::string owner =
      cloud_account_upsert(conn(), config(), grant_for("alice@example.com", "alice-password")).value().owner;
  // Only the scope key is changed, so the refusal shows that it is compared with the rest of the
  // binding and not taken as stored.
  ASSERT_TRUE(
      conn().execute("UPDATE cloud_account_bindings SET scope_key='account:0' WHERE owner=?1", {Value(owner)}).ok());
  EXPECT_EQ(cloud_account_read(conn(), owner).error(), "CLOUD_INVALID_CONFIG");
  EXPECT_EQ(cloud_account_load(conn(), owner).error(), "CLOUD_INVALID_CONFIG");

  // This row has no binding, so its owner would have to be the credential id of its user and
  // configuration, which 'account:1' is not.
  ASSERT_TRUE(conn()
                  .execute("INSERT INTO cloud_accounts(owner,user_id,email,config) VALUES('account:1',?1,'b',?2)",
                           {Value(std::string(kBob)), Value(dump_json(cloud_config_json(config())))})
                  .ok());
  EXPECT_EQ(cloud_account_read(conn(), "account:1").error(), "CLOUD_INVALID_CONFIG");
  EXPECT_EQ(cloud_account_read(conn(), "account:nobody").error(), "CLOUD_LOGIN_REQUIRED");
}

TEST_F(AccountTest, LoadingAnUnboundAccountBindsItOnceThroughTheAccountContext) {
  const std::string owner = unbound_account(kBob, "bob@example.com", "bob-password");
  Result<CloudAccount> loaded = cloud_account_load(conn(), owner);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  ASSERT_TRUE(loaded->binding.has_value());
  EXPECT_EQ(loaded->binding->workspace_id, kBob);
  // The first load asks the backend for the workspace. The count is still 1 after the second load,
  // which shows that the stored binding was used.
  EXPECT_EQ(cloud().count(kFakeApiHost, "GET", "/api/v1/account/context"), 1);
  ASSERT_TRUE(cloud_account_load(conn(), owner).ok());
  EXPECT_EQ(cloud().count(kFakeApiHost, "GET", "/api/v1/account/context"), 1);
}

// Carol's context names a workspace ending in "ff" for a user ending in "0c". An unbound row is
// bound only if the two are equal, so the load fails and must leave no binding behind.
TEST_F(AccountTest, AnUnboundAccountWhosePersonalWorkspaceIsNotItsUserStaysUnbound) {
  const std::string owner = unbound_account(kCarol, "carol@example.com", "carol-password");
  EXPECT_EQ(cloud_account_load(conn(), owner).error(), "CLOUD_INVALID_SESSION");
  EXPECT_EQ(bindings(), 0);
}

TEST_F(AccountTest, SignInAdoptsAMatchingUnboundRowAndLeavesAnotherBackendsRowAlone) {
  const std::string owner = unbound_account(kBob, "bob@example.com", "bob-password");
  // A row of the same user on another backend.
  CloudConfig elsewhere = config();
  // Only the backend differs, which gives the planted row another credential id for the same user.
  elsewhere.backend_url = "https://other.example.com";
  ASSERT_TRUE(conn()
                  .execute("INSERT INTO cloud_accounts(owner,user_id,email,config) VALUES(?1,?2,'bob',?3)",
                           {Value(credential_owner(elsewhere, kBob)), Value(std::string(kBob)),
                            Value(dump_json(cloud_config_json(elsewhere)))})
                  .ok());
  Result<CloudAccount> signed_in = cloud_account_upsert(conn(), config(), grant_for("bob@example.com", "bob-password"));
  ASSERT_TRUE(signed_in.ok()) << signed_in.error();
  // The adopted row keeps its credential id as owner and does not get the workspace owner a fresh
  // sign-in would have. The single binding shows that the row of the other backend was not bound.
  EXPECT_EQ(signed_in->owner, owner);
  EXPECT_EQ(bindings(), 1);
}

TEST_F(AccountTest, AccountContextRepliesAreCheckedAndCapped) {
  // The grant is taken before the loop, since the interceptor set there answers every request, the
  // token endpoint's included.
  const CloudGrant grant = grant_for("alice@example.com", "alice-password");
  // The accepted reply spells the user id in upper case, and the check below expects it back in
  // the form of kAlice. The padded reply is valid JSON with the right ids and fails only for its
  // size, being over 4,096 bytes. A redirect counts as a network error and is not followed.
  struct Case {
    int status;
    std::string body;
    const char* failure;  // nullptr: accepted
  } cases[] = {
      {200, R"({"userId":"0A1B2C3D-0000-4000-8000-00000000000A","personalWorkspaceId":")" + std::string(kAlice) + "\"}",
       nullptr},
      {200,
       R"({"userId":")" + std::string(kAlice) + R"(","personalWorkspaceId":")" + std::string(kAlice) + "\",\"pad\":\"" +
           std::string(4096, 'x') + "\"}",
       "CLOUD_INVALID_REPLY"},
      {200, "<html></html>", "CLOUD_INVALID_REPLY"},
      {200, R"({"userId":"nope","personalWorkspaceId":"nope"})", "CLOUD_INVALID_REPLY"},
      {401, "{}", "CLOUD_LOGIN_REQUIRED"},
      {302, "", "CLOUD_NETWORK_ERROR"},
      {500, "{}", "CLOUD_NETWORK_ERROR"},
  };
  for (const Case& c : cases) {
    cloud().set_interceptor([&](const testing::FakeRequest&) -> std::optional<testing::FakeResponse> {
      testing::FakeResponse r;
      r.status = c.status;
      r.body = c.body;
      return r;
    });
    // Called directly with the token, without a database row, so only the handling of the reply
    // decides the result.
    Result<AccountContext> context = cloud_account_context(config(), grant.access_token);
    if (c.failure) {
      ASSERT_FALSE(context.ok()) << c.body.substr(0, 80);
      EXPECT_EQ(context.error(), c.failure) << c.status;
    } else {
      ASSERT_TRUE(context.ok()) << context.error();
      EXPECT_EQ(context->user_id, kAlice);
    }
  }
}

}  // namespace
}  // namespace zarp::cloud_auth
