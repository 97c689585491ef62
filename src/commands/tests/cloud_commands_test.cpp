// The cloud account's commands through the real dispatcher against the fake
// cloud (HTTPS, test CA, connect-to entries), which counts what reaches it.
#include "zarp/commands/cloud_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "command_harness.h"
#include "fake_cloud.h"
#include "loopback_browser.h"
#include "recording_channel.h"
#include "zarp/base/fs.h"
#include "zarp/cloud_auth/account.h"
#include "zarp/cloud_auth/account_lock.h"
#include "zarp/cloud_auth/ai_stream.h"
#include "zarp/cloud_auth/session.h"
#include "zarp/cloud_auth/settings.h"
#include "zarp/cloud_auth/transcriptions.h"
#include "zarp/credentials/store.h"
#include "zarp/db/main_database.h"
#include "zarp/keychain/fake_keychain.h"
#include "zarp/net/http.h"
#include "zarp/net/net_settings.h"
#include "zarp/note_images/note_image_files.h"
#include "zarp/note_images/note_image_store.h"
#include "zarp/testing/threads.h"

namespace zarp::commands {
namespace {

using cloud_auth::testing::FakeCloudServer;
using cloud_auth::testing::FakeRequest;
using cloud_auth::testing::FakeResponse;
using cloud_auth::testing::kFakeApiHost;
using cloud_auth::testing::kFakeAuthHost;
using dispatch::testing::CommandHarness;
using dispatch::testing::data_folder;

using cloud_auth::testing::kAlice;
using cloud_auth::testing::kBob;
// The code for credentials turned down before anything is sent. The auth server's own refusal
// comes back as CLOUD_LOGIN_REQUIRED, so comparing the two codes shows how far a sign-in got.
constexpr const char* kInvalidLogin = "CLOUD_INVALID_LOGIN";

// Takes the body as raw text rather than as Json, so a test can label HTML, a cut string or an
// empty body as application/json and see how the client copes with it.
FakeResponse json_response(int status, std::string body) {
  FakeResponse r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = std::move(body);
  return r;
}

// The fake server is static and shared by a whole suite, while the network settings, cloud
// settings, harness and channel belong to one test. Members are destroyed in reverse order, so the
// harness goes before the scoped settings its commands run under. The attachment and recording
// fixtures derive from this class, and googletest runs the static set-up again for each of those
// suites.
class CloudCommandsTest : public ::testing::Test {
 protected:
  // The data folder has to exist before the resolver hands it out and before the server writes its
  // certificates below it. The database and the files in this folder outlive a single test, which
  // is why SetUp and several tests clear what they depend on.
  static void SetUpTestSuite() {
    data_folder();
    credentials::set_data_folder_resolver([] { return std::optional<std::filesystem::path>(data_folder()); });
    server_ = std::make_unique<FakeCloudServer>((data_folder() / "cloud-certs").string());
  }
  // Stops the server when the suite ends. Without this the static pointer would hold it until the
  // process exits, and the next suite's set-up would replace it while it was still running.
  static void TearDownTestSuite() { server_.reset(); }

  // Runs before every test. The server is reset first, then the client is pointed at it, and last
  // the shared database is cleaned; a failed ASSERT here makes googletest skip the test body.
  void SetUp() override {
    new_channel();
    server_->reset_with_test_users();
    net_ = std::make_unique<net::ScopedNetSettings>(server_->net_settings());
    // Starts from the settings of the build and replaces only the web app's origin, so the other
    // values the commands use stay those of the build. The scoped object keeps the change in force
    // until the fixture is destroyed.
    cloud_auth::CloudBuildSettings settings = cloud_auth::build_cloud_settings();
    settings.web_app_origin = server_->web_app_origin();
    settings_ = std::make_unique<cloud_auth::ScopedCloudSettings>(settings);
    auto conn = db::db_open().value();
    // Removes the accounts and queues that earlier tests left in the shared database and makes the
    // local workspace active again. Rows owned by 'local' are kept, so the local generation
    // carries over from test to test; tests have to read it and can't assume a starting number.
    ASSERT_TRUE(conn.execute_batch("DELETE FROM cloud_accounts; DELETE FROM cloud_account_bindings; "
                                   "DELETE FROM cloud_workspaces WHERE owner<>'local'; "
                                   "DELETE FROM cloud_queue_meta WHERE owner<>'local'; "
                                   "DELETE FROM cloud_queue_header WHERE owner<>'local'; "
                                   "DELETE FROM cloud_queue_entities WHERE owner<>'local'; "
                                   "UPDATE cloud_active SET owner='local' WHERE id=1;")
                    .ok());
  }

  static cloud_auth::testing::FakeCloud& cloud() { return server_->cloud; }
  // The trailing slash and the blanks around the key are deliberate. The sign-in test compares the
  // account's config with the bare URL and the bare key, which proves that the command normalises
  // both.
  static Json config_json() {
    Json c = Json::object();
    c["backendUrl"] = server_->backend_url() + "/";
    c["supabaseUrl"] = server_->supabase_url();
    c["publishableKey"] = " " + std::string(cloud_auth::testing::kFakePublishableKey) + " ";
    return c;
  }

  std::shared_ptr<zarp::testing::RecordingResponder> sign_in(const char* email, const char* password) {
    Json args = Json::object();
    args["config"] = config_json();
    args["email"] = email;
    args["password"] = password;
    return harness_.call("cloud_sign_in", args);
  }
  // Alice signed in and made the active owner (as her activation would).
  std::string active_alice() {
    auto signed_in = sign_in("alice@example.com", "alice-password");
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only in
    // void functions.
    EXPECT_TRUE(signed_in->resolved) << signed_in->value.dump();
    const std::string owner = signed_in->value["owner"].get<std::string>();
    auto conn = db::db_open().value();
    // Writes the two rows directly instead of going through cloud_activate_account, so tests of
    // other commands don't depend on activation. OR IGNORE lets a test call this again when
    // Alice's workspace row is already there, as the recordings' case loop does.
    EXPECT_TRUE(conn.execute("INSERT OR IGNORE INTO cloud_workspaces(owner) VALUES(?1)", {owner}).ok());
    EXPECT_TRUE(conn.execute("UPDATE cloud_active SET owner=?1 WHERE id=1", {owner}).ok());
    return owner;
  }
  std::shared_ptr<zarp::testing::RecordingResponder> request(const std::string& owner, const std::string& method,
                                                             const std::string& path, Json body = nullptr) {
    Json args = Json::object();
    args["owner"] = owner;
    args["method"] = method;
    args["path"] = path;
    // A null body leaves the member out altogether. This helper therefore can't send an explicit
    // null, and a GET made without the last argument has no body member at all.
    if (!body.is_null()) args["body"] = std::move(body);
    return harness_.call("cloud_request", args);
  }
  // Counts the requests that reached the backend host, including those answered 401. One command
  // that refreshes its token and tries again therefore counts as 2.
  static int api(const char* method, const char* path) { return cloud().count(kFakeApiHost, method, path); }

  // A fresh channel for the next stream's events.
  void new_channel() {
    // The lambda captures its own copy of the pointer, so replacing channel_ alone would leave the
    // commands writing to the old channel. Both are renewed together here. Any reference other
    // than "__CHANNEL__:7" gets no channel.
    channel_ = std::make_shared<dispatch::testing::RecordingChannel>();
    harness_.open_channel = [channel = channel_](const std::string& reference) -> std::shared_ptr<shell::Channel> {
      return reference == "__CHANNEL__:7" ? channel : nullptr;
    };
  }
  // Builds the smallest body the stream command accepts. Members of `extra` are written last, so
  // they add to the defaults or replace one with the same name.
  static Json chat_body(const std::string& id, Json extra = Json::object()) {
    Json body = Json{{"requestId", id}, {"stream", true}, {"messages", Json::array()}};
    for (auto& [key, value] : extra.items()) body[key] = value;
    return body;
  }
  // Kept apart from stream() so that the test with sixteen parallel streams can pass the same
  // arguments to harness_.start, which doesn't wait for the answer.
  Json stream_args(const std::string& owner, Json body) {
    return Json{{"owner", owner}, {"body", std::move(body)}, {"onEvent", "__CHANNEL__:7"}};
  }
  std::shared_ptr<zarp::testing::RecordingResponder> stream(const std::string& owner, Json body) {
    return harness_.call("cloud_ai_stream", stream_args(owner, std::move(body)));
  }
  std::shared_ptr<zarp::testing::RecordingResponder> abort_stream(const std::string& owner, const std::string& id) {
    return harness_.call("cloud_ai_abort", Json{{"owner", owner}, {"id", id}});
  }
  // The events of the channel: their types in order, and the chunks' bytes joined.
  struct Relayed {
    std::vector<std::string> types;
    Json head;
    std::string bytes;
  };
  // Flattens the recorded events for comparison. A chunk's data is an array of numbers, one per
  // byte, which are cast back to characters and joined across chunks. If there were several heads
  // the last would win, so a test that cares about duplicates counts "head" in `types`.
  Relayed relayed() {
    Relayed r;
    for (const Json& event : channel_->messages()) {
      r.types.push_back(event["type"].get<std::string>());
      if (event["type"] == "head") r.head = event;
      if (event["type"] == "chunk")
        for (const Json& b : event["data"]) r.bytes.push_back(static_cast<char>(b.get<int>()));
    }
    return r;
  }
  // Yields a well-formed version 4 UUID that is easy to tell apart in a failure: 1 gives
  // "0000aaaa-0000-4000-8000-000000000001". The text is 36 characters and a terminator, which fits
  // the 40 byte buffer as long as n has at most 12 digits.
  static std::string request_id(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "0000aaaa-0000-4000-8000-%012d", n);
    return text;
  }
  static int chats() { return api("POST", "/api/v1/ai/chat"); }

  // Static, so the server and its certificates are made once per suite; inline allows the
  // definition to stand inside the class.
  static inline std::unique_ptr<FakeCloudServer> server_;
  std::unique_ptr<net::ScopedNetSettings> net_;
  std::unique_ptr<cloud_auth::ScopedCloudSettings> settings_;
  CommandHarness harness_;
  // The AI stream's events go to this channel ("__CHANNEL__:7").
  std::shared_ptr<dispatch::testing::RecordingChannel> channel_;
};

TEST_F(CloudCommandsTest, TheUnconfiguredBuildAnswersInvalidUrlBeforeAnyRequest) {
  // Both sign-in commands get the same arguments, so the credentials are valid for the e-mail one
  // and the refusal can come only from the config.
  for (const char* command : {"cloud_sign_in", "cloud_sign_in_google"}) {
    Json args = Json::object();
    args["config"] = Json{{"backendUrl", ""}, {"supabaseUrl", ""}, {"publishableKey", ""}};
    args["email"] = "alice@example.com";
    args["password"] = "alice-password";
    auto answer = harness_.call(command, args);
    EXPECT_FALSE(answer->resolved) << command;
    EXPECT_EQ(answer->value, "CLOUD_INVALID_URL") << command;
  }
  // With no config member at all the refusal isn't a CLOUD_ code but a message about the
  // arguments, and it has to name the missing one.
  Json missing = Json::object();
  missing["email"] = "a";
  missing["password"] = "b";
  auto refused = harness_.call("cloud_sign_in", missing);
  EXPECT_FALSE(refused->resolved);
  EXPECT_NE(refused->value.get<std::string>().find("config"), std::string::npos);
  // One check at the end covers all three refusals, since the count was reset before the test and
  // nothing here should have added to it.
  EXPECT_EQ(cloud().total(), 0);
}

TEST_F(CloudCommandsTest, EmailSignInTrimsTheAddressChecksLengthsAndRepliesTheAccount) {
  auto answer = sign_in("  alice@example.com ", "alice-password");
  ASSERT_TRUE(answer->resolved) << answer->value.dump();
  EXPECT_EQ(answer->value["userId"], kAlice);
  EXPECT_EQ(answer->value["workspaceId"], kAlice);
  EXPECT_EQ(answer->value["email"], "alice@example.com");
  EXPECT_EQ(answer->value["config"]["backendUrl"], server_->backend_url());
  EXPECT_EQ(answer->value["config"]["publishableKey"], cloud_auth::testing::kFakePublishableKey);
  // The binding table has a subject column, but the reply to the caller must not carry that value.
  EXPECT_FALSE(answer->value.contains("subject"));

  const int before = cloud().total();
  // "@example.com" is 12 characters, so 309 letters before it make 321, one over the limit. The
  // address below uses 308 letters and comes to exactly 320.
  const std::string long_email = std::string(321 - 12, 'a') + "@example.com";
  EXPECT_EQ(sign_in(long_email.c_str(), "x")->value, kInvalidLogin);
  EXPECT_EQ(sign_in("alice@example.com", "")->value, kInvalidLogin);
  EXPECT_EQ(cloud().total(), before);
  const std::string longest = std::string(320 - 12, 'a') + "@example.com";
  // An address of 320 characters passes the length check and goes to the auth server, which knows
  // no such user. The different code, CLOUD_LOGIN_REQUIRED, is the proof that this attempt wasn't
  // stopped locally.
  EXPECT_EQ(sign_in(longest.c_str(), "x")->value, "CLOUD_LOGIN_REQUIRED");
  EXPECT_EQ(sign_in("alice@example.com", "wrong")->value, "CLOUD_LOGIN_REQUIRED");
}

TEST_F(CloudCommandsTest, AccountsListsOnlyAccountsWithAWorkspaceOnThisDevice) {
  auto alice = sign_in("alice@example.com", "alice-password");
  ASSERT_TRUE(alice->resolved);
  // Signing in alone stores an account but no workspace row, so the list is still empty.
  // active_alice() then adds the row, and the same account appears.
  EXPECT_EQ(harness_.call("cloud_accounts", Json::object())->value, Json::array());
  active_alice();
  auto listed = harness_.call("cloud_accounts", Json::object());
  ASSERT_TRUE(listed->resolved) << listed->value.dump();
  ASSERT_EQ(listed->value.size(), 1u);
  // The list entry has to equal the sign-in reply member for member, so a caller can treat the two
  // alike.
  EXPECT_EQ(listed->value[0], alice->value);
}

// Bob is signed in as well, so the refusal for him below is about not being active rather than
// about an unknown account.
TEST_F(CloudCommandsTest, RequestsGoOnlyForTheActiveAccountAndAfterTheRouteCheck) {
  auto bob = sign_in("bob@example.com", "bob-password");
  const std::string alice = active_alice();
  // The route gets the user that the fake found for the bearer token and echoes it, which shows
  // whose session was used. The check inside makes sure that the auth server's apikey header
  // doesn't go to the backend.
  cloud().add_route("GET", "/api/v1/devices", [](const FakeRequest& r, const std::string& user) {
    EXPECT_FALSE(r.header("apikey").has_value());
    return json_response(200, R"({"devices":[],"user":")" + user + "\"}");
  });
  auto listed = request(alice, "GET", "/api/v1/devices");
  ASSERT_TRUE(listed->resolved) << listed->value.dump();
  EXPECT_EQ(listed->value["status"], 200);
  EXPECT_EQ(listed->value["body"]["user"], kAlice);

  // Five requests that have to fail before the network: two owners that aren't active, a path off
  // the route list, a GET with a body, and a push whose padding alone is 2 * 1024 * 1024 = 2097152
  // bytes. The unchanged total proves that none was sent.
  const int before = cloud().total();
  EXPECT_EQ(request(bob->value["owner"], "GET", "/api/v1/devices")->value, "CLOUD_STALE_ACCOUNT");
  EXPECT_EQ(request("local", "GET", "/api/v1/devices")->value, "CLOUD_STALE_ACCOUNT");
  EXPECT_EQ(request(alice, "GET", "/api/v1/admin")->value, "CLOUD_INVALID_ROUTE");
  EXPECT_EQ(request(alice, "GET", "/api/v1/devices", Json{{"x", 1}})->value, "CLOUD_INVALID_BODY");
  EXPECT_EQ(request(alice, "POST", "/api/v1/sync/push", Json{{"pad", std::string(2 * 1024 * 1024, 'x')}})->value,
            "CLOUD_INVALID_BODY");
  EXPECT_EQ(cloud().total(), before);
}

TEST_F(CloudCommandsTest, LocalOwnerWhileLocalIsActiveNeedsASignIn) {
  // SetUp made 'local' the active owner, so the owner matches and isn't stale; what is missing is
  // an account. With Alice active, the same call answers CLOUD_STALE_ACCOUNT.
  EXPECT_EQ(request("local", "GET", "/api/v1/devices")->value, "CLOUD_LOGIN_REQUIRED");
}

TEST_F(CloudCommandsTest, A401ForcesOneRefreshAndOneMoreAttempt) {
  const std::string alice = active_alice();
  // Counts the calls that got past the fake's token check into the route. It ends at 1 while the
  // request count ends at 2, because the expired token was refused before the route ran.
  std::atomic<int> calls{0};
  cloud().add_route("POST", "/api/v1/sync/push", [&](const FakeRequest& r, const std::string&) {
    ++calls;
    // Only the second attempt reaches this handler, so the check shows that the retry carries the
    // full body and not an empty one.
    EXPECT_EQ(r.body, R"({"mutations":[]})");
    return json_response(200, R"({"ok":true})");
  });
  // Expires the tokens on the server's side only. The client still believes its token is good, so
  // it learns of the expiry from the 401.
  cloud().expire_access_tokens();
  auto pushed = request(alice, "POST", "/api/v1/sync/push", Json{{"mutations", Json::array()}});
  ASSERT_TRUE(pushed->resolved) << pushed->value.dump();
  EXPECT_EQ(pushed->value["status"], 200);
  EXPECT_EQ(cloud().grants("refresh_token"), 1);
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(api("POST", "/api/v1/sync/push"), 2);  // the refused one and the retry

  // A backend that refuses every token: the second 401 is the reply.
  cloud().set_interceptor([](const FakeRequest& r) -> std::optional<FakeResponse> {
    // Refuses just the backend host, compared by prefix. Requests to the auth host pass through,
    // so the refresh itself succeeds and the retry is refused again.
    if (r.header("Host").value_or("").starts_with(kFakeApiHost)) return json_response(401, R"({"error":"NO"})");
    return std::nullopt;
  });
  auto refused = request(alice, "POST", "/api/v1/sync/push", Json{{"mutations", Json::array()}});
  ASSERT_TRUE(refused->resolved) << refused->value.dump();
  EXPECT_EQ(refused->value, (Json{{"status", 401}, {"body", {{"error", "NO"}}}}));
  // The counts are running totals: one refresh and two pushes from the first call, plus one
  // refresh and two pushes here, give 2 and 4. A third attempt would show up as 5.
  EXPECT_EQ(cloud().grants("refresh_token"), 2);
  EXPECT_EQ(api("POST", "/api/v1/sync/push"), 4);
}

TEST_F(CloudCommandsTest, ASessionReplacedDuringTheRefreshIsKeptAndTheCommandSaysSo) {
  const std::string alice = active_alice();
  // The account is read in a lambda that is called at once, so the database connection is closed
  // again before the request command runs.
  const auto account = [&] {
    auto conn = db::db_open().value();
    return cloud_auth::cloud_account_read(conn, alice).value();
  }();
  // Differs from Alice's real session in both tokens and is valid for two more hours, so it's a
  // usable session that a careless write after the refresh would destroy.
  const cloud_auth::Session newer{"newer-access", "newer-refresh", cloud_auth::unix_now() + 7200, kAlice};
  // The interceptor runs while the client waits for its refresh, which is the moment at which
  // another sign-in could store a session. Returning nullopt then lets the fake answer the refresh
  // normally, so the client holds a good new token for a session that has been replaced.
  cloud().set_interceptor([&](const FakeRequest& r) -> std::optional<FakeResponse> {
    if (r.target.find("grant_type=refresh_token") != std::string::npos) {
      EXPECT_TRUE(cloud_auth::cloud_session_store(account.credential_id, newer).ok());
    }
    return std::nullopt;
  });
  cloud().expire_access_tokens();
  auto answer = request(alice, "GET", "/api/v1/devices");
  EXPECT_FALSE(answer->resolved);
  // The text says that the saved authorisation has changed and asks to refresh the connection and
  // retry. The command fails instead of going on with either session.
  EXPECT_EQ(answer->value, "保存的授权已变化，请刷新连接后重试");
  // Compares the stored text as a whole, so even a rewrite with only one token changed would be
  // noticed.
  EXPECT_EQ(cloud_auth::cloud_session_read(account.credential_id).value().text, cloud_auth::session_json(newer));
}

TEST_F(CloudCommandsTest, RedirectsHtmlAndSizes) {
  const std::string alice = active_alice();
  // The kind of `answer` selects the check: a text is the rejection, an object is the complete
  // reply, and null marks the one reply too large to write out, of which just the size is
  // compared.
  struct Case {
    FakeResponse response;
    Json answer;  // a text: the rejection
  } cases[] = {
      {[] {
         FakeResponse r;
         r.status = 302;
         r.headers = {{"Location", "https://elsewhere.example/"}};
         return r;
       }(),
       "CLOUD_INVALID_REPLY"},
      {json_response(500, "<html>down</html>"), Json{{"status", 500}, {"body", nullptr}}},
      {json_response(200, "<html>portal</html>"), "CLOUD_NETWORK_ERROR"},
      {json_response(204, ""), Json{{"status", 204}, {"body", nullptr}}},
      {json_response(200, "\"" + std::string(16 * 1024 * 1024 - 2, 'x') + "\""), nullptr},
      {json_response(200, "\"" + std::string(16 * 1024 * 1024 - 1, 'x') + "\""), "CLOUD_REPLY_TOO_LARGE"},
  };
  // A page of HTML is tolerated with status 500, where the status tells enough and the body
  // becomes null, but not with 200, where the caller would take it for data. The two large cases
  // are a JSON string with its quotes: 2 + (16 MiB - 2) is exactly 16 MiB and passes, one more
  // letter is refused.
  for (Case& c : cases) {
    cloud().add_route("GET", "/api/v1/sync/snapshot",
                      [&c](const FakeRequest&, const std::string&) { return c.response; });
    auto answer = request(alice, "GET", "/api/v1/sync/snapshot");
    if (c.answer.is_string()) {
      EXPECT_FALSE(answer->resolved) << c.response.status;
      EXPECT_EQ(answer->value, c.answer);
    } else if (c.answer.is_null()) {
      // Cuts the dump to 80 characters, since a failure here could otherwise print up to 16 MiB.
      ASSERT_TRUE(answer->resolved) << answer->value.dump().substr(0, 80);
      EXPECT_EQ(answer->value["body"].get<std::string>().size(), 16u * 1024 * 1024 - 2);
    } else {
      EXPECT_EQ(answer->value, c.answer);
    }
    // Clears the fake before the next case, including its users, so Alice has to be added again
    // before she can sign in.
    cloud().reset();
    cloud().add_user({kAlice, "alice@example.com", "alice-password", "", false});
    // The tokens issued so far are forgotten: sign in again for the next case.
    auto again = sign_in("alice@example.com", "alice-password");
    // The same user and config give the same owner key, so the active owner written by
    // active_alice() is still right and needs no second activation.
    ASSERT_EQ(again->value["owner"], alice);
  }
}

TEST_F(CloudCommandsTest, LogoutRemovesTheSessionOfAnAccountThatIsNotActive) {
  auto bob = sign_in("bob@example.com", "bob-password");
  const std::string bob_owner = bob->value["owner"];
  const std::string alice = active_alice();
  // Alice is active, so her logout is refused; the account has to be left first. An owner with no
  // account is refused with a different code.
  EXPECT_EQ(harness_.call("cloud_logout", Json{{"owner", alice}})->value, "CLOUD_LOGOUT_ACTIVE_ACCOUNT");
  EXPECT_EQ(harness_.call("cloud_logout", Json{{"owner", "account:nobody"}})->value, "CLOUD_LOGIN_REQUIRED");

  auto done = harness_.call("cloud_logout", Json{{"owner", bob_owner}});
  ASSERT_TRUE(done->resolved) << done->value.dump();
  EXPECT_TRUE(done->value.is_null());
  // Logging Bob out revokes his token at the auth server with a single request, which the repeated
  // logout below must not add to.
  EXPECT_EQ(cloud().count(kFakeAuthHost, "POST", "/auth/v1/logout"), 1);
  EXPECT_EQ(cloud().revoked_access_tokens().size(), 1u);
  const std::string credential =
      cloud_auth::credential_owner(cloud_auth::CloudConfig{server_->backend_url(), server_->supabase_url(), ""}, kBob);
  EXPECT_EQ(cloud_auth::cloud_session_read(credential).error(), "CLOUD_LOGIN_REQUIRED");

  // Again, without a session: nothing to revoke.
  ASSERT_TRUE(harness_.call("cloud_logout", Json{{"owner", bob_owner}})->resolved);
  EXPECT_EQ(cloud().count(kFakeAuthHost, "POST", "/auth/v1/logout"), 1);
  // The rows stay: the account asks for a new sign-in when used.
  auto conn = db::db_open().value();
  // Logout drops the session and not the account, so the row in cloud_accounts is still found
  // afterwards.
  EXPECT_EQ(conn.query_all("SELECT owner FROM cloud_accounts WHERE owner=?1", {bob_owner}).value().size(), 1u);
}

TEST_F(CloudCommandsTest, LogoutOfflineStillSucceeds) {
  auto bob = sign_in("bob@example.com", "bob-password");
  active_alice();
  // Cuts the connection for the logout request alone. The revocation at the server can't be
  // confirmed then, yet the command has to resolve just as it does online.
  cloud().set_interceptor([](const FakeRequest& r) -> std::optional<FakeResponse> {
    if (r.target.starts_with("/auth/v1/logout")) {
      FakeResponse cut;
      cut.cut = true;
      return cut;
    }
    return std::nullopt;
  });
  auto done = harness_.call("cloud_logout", Json{{"owner", bob->value["owner"]}});
  ASSERT_TRUE(done->resolved) << done->value.dump();
  EXPECT_TRUE(done->value.is_null());
}

TEST_F(CloudCommandsTest, WaitingForTheAccountLockHoldsNoThread) {
  const std::string alice = active_alice();
  // `inside` counts the handlers running now and `most` the highest value it reached. If the
  // account lock serialises the calls, `most` stays at 1.
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  cloud().add_route("GET", "/api/v1/devices", [&](const FakeRequest&, const std::string&) {
    const int now = ++inside;
    int seen = most.load();
    // Raises the maximum without a lock. A failed exchange loads the current value into `seen`, so
    // the loop ends either when this value is stored or when another handler has recorded one at
    // least as high.
    while (now > seen && !most.compare_exchange_weak(seen, now)) {}
    // Holds the handler for 20 ms so that calls which weren't serialised would overlap and be
    // counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    --inside;
    return json_response(200, "{}");
  });
  // The test holds the lock; more calls wait than the harness has blocking threads (4).
  runtime::AsyncLock::Guard held;
  // Takes the lock through its callback and keeps the guard in `held`, so it stays locked after
  // the callback returns until held.reset().
  cloud_auth::cloud_account_lock().lock([&](runtime::AsyncLock::Guard g) { held = std::move(g); });
  std::vector<std::shared_ptr<zarp::testing::RecordingResponder>> waiting;
  // Eight calls against four threads: if a waiting call kept its thread, all four would be taken
  // and the document_load below would find none.
  for (int i = 0; i < 8; ++i) {
    Json args{{"owner", alice}, {"method", "GET"}, {"path", "/api/v1/devices"}};
    waiting.push_back(harness_.start("cloud_request", args));
  }
  // Another blocking command still finds a thread.
  auto other = harness_.call("document_load", Json::object());
  EXPECT_EQ(other->answers, 1);
  // The calls reach the lock from the harness's threads, in their own time.
  (void)test_support::eventually([] { return cloud_auth::cloud_account_lock().waiting() >= 8; });
  // All eight are queued and no request has been made yet, so the wait takes place before the
  // network and not in the middle of a call.
  EXPECT_EQ(cloud_auth::cloud_account_lock().waiting(), 8u);
  EXPECT_EQ(api("GET", "/api/v1/devices"), 0);
  // Releases the lock; from here the waiting calls run one after another, and the checks below
  // read the totals once each has answered.
  held.reset();
  for (auto& answer : waiting) {
    ASSERT_TRUE(answer->wait_for_answer());
    EXPECT_TRUE(answer->resolved) << answer->value.dump();
  }
  EXPECT_EQ(most.load(), 1);
  EXPECT_EQ(api("GET", "/api/v1/devices"), 8);
}

// The test browser: follows the login page's redirect and brings the code
// back, after a favicon request as browsers make.
struct TestBrowser {
  // Zero means that the browser didn't get as far as this request, so a missing redirect shows up
  // as a wrong status.
  std::atomic<int> favicon_status{0};
  std::atomic<int> callback_status{0};
  std::function<void()> while_waiting;  // runs before the browser answers

  // Gives the sign-in command an opener that starts a thread and returns ok at once. The command
  // has to get back to its loopback listener to receive the code, so the browser's part can't run
  // inside the opener.
  oauth::BrowserOpener opener() {
    return [this](const std::string& authorize) -> Status {
      std::thread([this, authorize] {
        if (while_waiting) while_waiting();
        net::Request login;
        login.url = authorize;
        net::Outcome outcome = net::send(login);
        const auto* reply = std::get_if<net::Reply>(&outcome);
        // The fake's login page answers with a redirect to the loopback address. Without a 302
        // there is no port to call, and both statuses stay 0.
        if (reply == nullptr || reply->status != 302) return;
        const std::string callback(reply->header("Location").value_or(""));
        const std::uint16_t port = cloud_oauth::testing::port_of(callback);
        // The leading "0" keeps std::stoi from throwing when the exchange gave no status: an empty
        // text becomes "0" and reads as 0, while "400" becomes "0400" and still reads as 400,
        // because stoi uses base 10.
        favicon_status = std::stoi("0" + cloud_oauth::testing::status_of(cloud_oauth::testing::loopback_exchange(
                                             port, cloud_oauth::testing::get_request("/favicon.ico"))));
        callback_status =
            std::stoi("0" + cloud_oauth::testing::status_of(cloud_oauth::testing::loopback_exchange(
                                port, cloud_oauth::testing::get_request(cloud_oauth::testing::path_of(callback)))));
      }).detach();
      return ok();
    };
  }
};

TEST_F(CloudCommandsTest, WebSignInCompletesAfterAFaviconAndASecondOneIsBusy) {
  TestBrowser browser;
  // Lets the test wait until the browser thread has filled in `second`. The promise also orders
  // the two threads, so the pointer can be read afterwards without a lock.
  std::promise<void> second_tried;
  std::shared_ptr<zarp::testing::RecordingResponder> second;
  // Runs on the browser's thread while the first sign-in is still waiting for its code, which is
  // when the second has to be refused.
  browser.while_waiting = [&] {
    second = harness_.call("cloud_sign_in_google", Json{{"config", config_json()}});
    second_tried.set_value();
  };
  // Registers the commands again, this time with the test browser as opener; the harness's own
  // registration doesn't know it.
  register_cloud_commands(harness_.registry, {browser.opener(), std::nullopt});
  // Empties the list so that the comparison below sees just the window operations of this sign-in:
  // the main window is brought to the front once.
  harness_.app.window_ops.clear();
  auto first = harness_.call("cloud_sign_in_google", Json{{"config", config_json()}, {"locale", "zh"}});
  second_tried.get_future().wait();
  ASSERT_TRUE(first->resolved) << first->value.dump();
  EXPECT_EQ(first->value["userId"], kAlice);
  EXPECT_EQ(first->value["config"]["backendUrl"], server_->backend_url());
  EXPECT_EQ(second->value, "CLOUD_WORKSPACE_BUSY");
  // The listener answers the stray favicon request with 400 and goes on waiting. If it had taken
  // that for the callback, the sign-in would have ended without a code.
  EXPECT_EQ(browser.favicon_status.load(), 400);
  EXPECT_EQ(browser.callback_status.load(), 200);
  // One code exchange for two attempts, so the busy one stopped before the token endpoint.
  EXPECT_EQ(cloud().grants("pkce"), 1);
  EXPECT_EQ(harness_.app.window_ops, (std::vector<std::string>{"focus main"}));
  // The permit is free again.
  browser.while_waiting = nullptr;
  auto again = harness_.call("cloud_sign_in_google", Json{{"config", config_json()}});
  EXPECT_TRUE(again->resolved) << again->value.dump();
}

std::shared_ptr<zarp::testing::RecordingResponder> call_with(CommandHarness& harness, const char* command, Json args) {
  return harness.call(command, std::move(args));
}

// Builds the arguments for leaving the local workspace. With an import a null projection is sent
// as an explicit null, which is how the test reaches CLOUD_IMPORT_PROJECTION_REQUIRED; without an
// import a null projection leaves the member out.
Json activation(const std::string& owner, const std::string& generation, bool import_local, Json projection) {
  Json args =
      Json{{"owner", owner}, {"expectedOwner", "local"}, {"generation", generation}, {"importLocal", import_local}};
  if (!projection.is_null() || import_local) args["projection"] = std::move(projection);
  return args;
}

TEST_F(CloudCommandsTest, ActivationImportsTheLocalWorkspaceAndTheQueueCommandsFollowIt) {
  auto signed_in = sign_in("alice@example.com", "alice-password");
  ASSERT_TRUE(signed_in->resolved) << signed_in->value.dump();
  const std::string alice = signed_in->value["owner"].get<std::string>();
  auto local = harness_.call("cloud_metadata", Json::object());
  ASSERT_TRUE(local->resolved) << local->value.dump();
  ASSERT_EQ(local->value["owner"], "local");
  // Read from the command rather than assumed, since the local workspace's generation survives
  // from earlier tests.
  const std::string local_generation = local->value["generation"].get<std::string>();
  const int requests = cloud().total();

  const Json task = Json{{"entityType", "task"}, {"entityId", "t1"}, {"data", Json{{"title", "Mine"}}}};
  const Json projection = Json{{"records", Json::array({task})}, {"held", Json::array()}, {"holdWorkspace", false}};
  EXPECT_EQ(call_with(harness_, "cloud_activate_account", activation(alice, local_generation, true, nullptr))->value,
            "CLOUD_IMPORT_PROJECTION_REQUIRED");
  // Appending "0" turns the generation into another number, for example "3" into "30", so the
  // caller appears to have planned the import against a state that is no longer current.
  EXPECT_EQ(
      call_with(harness_, "cloud_activate_account", activation(alice, local_generation + "0", true, projection))->value,
      "CLOUD_LOCAL_CHANGED");
  // Neither refusal may have changed the local workspace, or the valid activation that follows
  // would fail with the same generation.
  EXPECT_EQ(harness_.call("cloud_metadata", Json::object())->value["generation"], local_generation);

  auto activated = call_with(harness_, "cloud_activate_account", activation(alice, local_generation, true, projection));
  ASSERT_TRUE(activated->resolved) << activated->value.dump();
  EXPECT_EQ(activated->value["owner"], alice);
  EXPECT_EQ(activated->value["generation"], "1");
  const Json& state = activated->value["state"];
  // Entries are keyed by a JSON array as text, here ["task","t1"]. The imported task is both
  // wanted and dirty, with base revision "0" because the cloud has no copy of it yet.
  EXPECT_EQ(state["desired"][R"(["task","t1"])"]["data"]["title"], "Mine");
  EXPECT_EQ(state["dirty"][R"(["task","t1"])"]["baseRevision"], "0");
  EXPECT_TRUE(activated->value["document"].is_object());
  EXPECT_EQ(cloud().total(), requests);  // activation is local work
  // A copy, unlike `state`, which refers into the activation's reply. The device id is compared
  // after a commit and after switching away and back.
  const Json device = state["deviceId"];

  auto listed = harness_.call("cloud_accounts", Json::object());
  ASSERT_EQ(listed->value.size(), 1u) << listed->value.dump();
  EXPECT_EQ(listed->value[0]["owner"], alice);

  // A caller that already knows generation "1" gets a flag instead of the state. The next call
  // sends "01", which isn't the same text, and gets the full state, so generations are compared as
  // written and not as numbers.
  auto unchanged = harness_.call("cloud_metadata", Json{{"knownGeneration", "1"}});
  EXPECT_EQ(unchanged->value["stateUnchanged"], true);
  EXPECT_TRUE(unchanged->value["state"].is_null());
  auto full = harness_.call("cloud_metadata", Json{{"knownGeneration", "01"}});
  EXPECT_FALSE(full->value.contains("stateUnchanged"));
  EXPECT_EQ(full->value["state"]["deviceId"], device);
  EXPECT_TRUE(full->value["document"].is_null());

  // An empty diff still moves the generation from "1" to "2". Sending the identical commit again
  // therefore names an old generation and is refused, which protects against applying a commit
  // twice.
  const Json commit = Json{{"owner", alice}, {"generation", "1"}, {"diff", Json::object()}, {"readDocument", false}};
  auto committed = harness_.call("cloud_commit", commit);
  ASSERT_TRUE(committed->resolved) << committed->value.dump();
  EXPECT_EQ(committed->value["generation"], "2");
  EXPECT_TRUE(committed->value["state"].is_null());
  EXPECT_EQ(harness_.call("cloud_commit", commit)->value, "CLOUD_LOCAL_CHANGED");
  Json secret = commit;
  secret["generation"] = "2";
  // Uses the current generation, so the refusal can't come from staleness; it's the apiKey in the
  // header that a synchronised document may not hold.
  secret["diff"] = Json{{"header", Json{{"apiKey", "x"}}}};
  EXPECT_EQ(harness_.call("cloud_commit", secret)->value, "Structured credentials cannot be synchronized");
  auto snapshot = harness_.call("cloud_snapshot", Json::object());
  // Still "2": the stale commit and the one with a credential left nothing behind.
  EXPECT_EQ(snapshot->value["generation"], "2");
  EXPECT_EQ(snapshot->value["state"]["deviceId"], device);

  // Away and back: the account keeps its queue and device.
  auto away =
      harness_.call("cloud_switch_account", Json{{"expectedOwner", alice}, {"generation", "2"}, {"owner", "local"}});
  ASSERT_TRUE(away->resolved) << away->value.dump();
  EXPECT_EQ(away->value["owner"], "local");
  // The local workspace has no sync state to return, so the member is null after switching to it.
  EXPECT_TRUE(away->value["state"].is_null());
  auto back =
      harness_.call("cloud_switch_account",
                    Json{{"expectedOwner", "local"}, {"generation", away->value["generation"]}, {"owner", alice}});
  ASSERT_TRUE(back->resolved) << back->value.dump();
  EXPECT_EQ(back->value["state"]["deviceId"], device);
  // The total is that of the moment after sign-in, so activation, commits, snapshots and switches
  // all worked without the cloud.
  EXPECT_EQ(cloud().total(), requests);
}

TEST_F(CloudCommandsTest, ActivationsGetTheirOwnDeviceAndASessionOfAnotherUserIsRefused) {
  const std::string alice = sign_in("alice@example.com", "alice-password")->value["owner"].get<std::string>();
  const std::string bob = sign_in("bob@example.com", "bob-password")->value["owner"].get<std::string>();
  // Asks again on each use, because activations and switches change which workspace's generation
  // counts.
  auto generation = [&] {
    return harness_.call("cloud_metadata", Json::object())->value["generation"].get<std::string>();
  };

  auto first = call_with(harness_, "cloud_activate_account", activation(alice, generation(), false, nullptr));
  ASSERT_TRUE(first->resolved) << first->value.dump();
  auto away =
      harness_.call("cloud_switch_account",
                    Json{{"expectedOwner", alice}, {"generation", first->value["generation"]}, {"owner", "local"}});
  ASSERT_TRUE(away->resolved) << away->value.dump();

  // Alice's session stored under Bob's account: neither activation nor switch takes it.
  auto conn = db::db_open().value();
  const auto alice_account = cloud_auth::cloud_account_read(conn, alice).value();
  const auto bob_account = cloud_auth::cloud_account_read(conn, bob).value();
  // Bob's own session is set aside before it is overwritten, so that it can be put back and the
  // refusals below can be traced to the session alone.
  const auto bob_session = cloud_auth::cloud_session_read(bob_account.credential_id).value().session;
  const auto alice_session = cloud_auth::cloud_session_read(alice_account.credential_id).value().session;
  // Stores a perfectly valid session under the wrong account. The user in the session doesn't
  // match the account's, and that mismatch is what both commands have to notice.
  ASSERT_TRUE(cloud_auth::cloud_session_store(bob_account.credential_id, alice_session).ok());
  EXPECT_EQ(call_with(harness_, "cloud_activate_account", activation(bob, generation(), false, nullptr))->value,
            "CLOUD_INVALID_SESSION");
  EXPECT_EQ(
      harness_
          .call("cloud_switch_account", Json{{"expectedOwner", "local"}, {"generation", generation()}, {"owner", bob}})
          ->value,
      "CLOUD_INVALID_SESSION");
  // The refused attempts must not leave Bob half activated; the active owner is unchanged.
  EXPECT_EQ(harness_.call("cloud_metadata", Json::object())->value["owner"], "local");

  ASSERT_TRUE(cloud_auth::cloud_session_store(bob_account.credential_id, bob_session).ok());
  // The same activation succeeds once Bob's session is back, and he gets a device id different
  // from Alice's although both use this machine.
  auto second = call_with(harness_, "cloud_activate_account", activation(bob, generation(), false, nullptr));
  ASSERT_TRUE(second->resolved) << second->value.dump();
  EXPECT_EQ(second->value["owner"], bob);
  EXPECT_NE(second->value["state"]["deviceId"], first->value["state"]["deviceId"]);
  // An import is only ever from the local workspace into a new account.
  auto refused = harness_.call(
      "cloud_activate_account",
      Json{{"owner", alice},
           {"expectedOwner", bob},
           {"generation", second->value["generation"]},
           {"importLocal", true},
           {"projection", Json{{"records", Json::array()}, {"held", Json::array()}, {"holdWorkspace", false}}}});
  EXPECT_EQ(refused->value, "CLOUD_IMPORT_NOT_ALLOWED");
}

TEST_F(CloudCommandsTest, TheAnalyticsIdentityIsCreatedOnceAndADamagedFileIsNotReplaced) {
  // Its first call writes and synchronises a file: that is blocking work.
  const dispatch::Command* command = harness_.registry.find("desktop_analytics_identity");
  ASSERT_NE(command, nullptr);
  // An async command with a job attached is run away from the caller's thread, as the file work
  // here requires.
  EXPECT_EQ(command->kind, dispatch::Kind::async);
  EXPECT_TRUE(static_cast<bool>(command->job));
  const auto file = data_folder() / "analytics" / "installation-production.id";
  // The data folder is shared by the whole process, so an id left by an earlier test would hide
  // whether one is created.
  std::filesystem::remove(file);
  auto first = harness_.call("desktop_analytics_identity", Json::object());
  ASSERT_TRUE(first->resolved) << first->value.dump();
  EXPECT_EQ(first->value["environment"], "production");
  const std::string id = first->value["installationId"].get<std::string>();
  EXPECT_EQ(harness_.call("desktop_analytics_identity", Json::object())->value["installationId"], id);

  { std::ofstream(file, std::ios::trunc) << id.substr(1); }  // 35 characters
  // With its first character gone the id no longer has the right length. The command reports an
  // error, and the file keeps the damaged text to the last byte instead of getting a new id.
  auto refused = harness_.call("desktop_analytics_identity", Json::object());
  EXPECT_FALSE(refused->resolved);
  EXPECT_EQ(refused->value, "Analytics identity unavailable");
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), id.substr(1));
  // Takes the damaged file away so that a later call in this process doesn't run into it.
  std::filesystem::remove(file);
}

TEST_F(CloudCommandsTest, TheLegacyImportMovesServiceSecretsAndCloudSessionsOnce) {
  // The state is shared between the test and the keychain given to the commands, so the test can
  // look at what was taken out of it.
  auto keychain = std::make_shared<keychain::FakeKeychainState>();
  // A harness of its own, so the commands with the fake keychain don't replace those of the
  // fixture.
  CommandHarness harness;
  register_cloud_commands(harness.registry, {{}, keychain::fake_keychain(keychain)});

  // A bound account (its credential id) and an unbound one (its owner key).
  const std::string bound = "account:" + std::string(64, 'b');
  const std::string credential = "account:" + std::string(64, 'c');
  const std::string unbound = "account:" + std::string(64, 'e');
  auto conn = db::db_open().value();
  // Both owners get an account row but only the first gets a binding. That makes the import look
  // in two places: under the credential id for a bound account, under the owner key for one
  // without a binding.
  for (const std::string& owner : {bound, unbound})
    ASSERT_TRUE(
        conn.execute("INSERT INTO cloud_accounts(owner,user_id,email,config) VALUES(?1,'u','e@example.com','{}')",
                     {owner})
            .ok());
  ASSERT_TRUE(conn.execute("INSERT INTO cloud_account_bindings(owner,scope_key,user_id,workspace_id,subject,"
                           "credential_id) VALUES(?1,?1,'u','w','u',?2)",
                           {bound, credential})
                  .ok());
  const std::string session_service = credentials::cloud_session_service();
  const std::string app = credentials::app_service();
  keychain->items[{app, "todoist"}] = "todo-token";
  keychain->items[{app, "byok"}] = "byok-key";
  keychain->items[{app, "dida"}] = "dida-token";
  // The item exists but can't be read. It has to be reported as failed while the items around it
  // are still imported.
  keychain->unreadable.insert({app, "dida"});
  keychain->items[{session_service, credential}] = "alice-session";
  keychain->items[{session_service, unbound}] = "old-session";
  keychain->items[{app, "not-listed"}] = "stays";

  auto moved = harness.call("credential_import_legacy", Json::object());
  ASSERT_TRUE(moved->resolved) << moved->value.dump();
  EXPECT_EQ(moved->value["imported"], 4);
  ASSERT_EQ(moved->value["failed"].size(), 1u) << moved->value.dump();
  EXPECT_EQ(moved->value["failed"][0]["id"], "dida");
  EXPECT_EQ(moved->value["failed"][0]["scope"], app);
  EXPECT_EQ(*credentials::credential_read(app, "todoist"), "todo-token");
  EXPECT_EQ(*credentials::credential_read(session_service, credential), "alice-session");
  EXPECT_EQ(*credentials::credential_read(session_service, unbound), "old-session");
  // An imported item is removed from the keychain, which is why the second run finds nothing more
  // to import; the unknown item is left where it was.
  EXPECT_EQ(keychain->items.count({app, "todoist"}), 0u);
  EXPECT_EQ(keychain->items.count({app, "not-listed"}), 1u);

  auto again = harness.call("credential_import_legacy", Json::object());
  ASSERT_TRUE(again->resolved) << again->value.dump();
  EXPECT_EQ(again->value["imported"], 0);
  EXPECT_EQ(again->value["failed"].size(), 1u);  // the unreadable item stays unreadable

  // Nothing left in the keychain: nothing imported, nothing failed.
  keychain->items.clear();
  keychain->unreadable.clear();
  auto empty = harness.call("credential_import_legacy", Json::object());
  ASSERT_TRUE(empty->resolved) << empty->value.dump();
  EXPECT_EQ(empty->value["imported"], 0);
  // An empty array and not null, so a caller can go through the list without a check.
  EXPECT_EQ(empty->value["failed"], Json::array());
}

}  // namespace
}  // namespace zarp::commands

namespace zarp::commands {
namespace {

using Types = std::vector<std::string>;

TEST_F(CloudCommandsTest, AiStreamRefusesUnusableBodiesBeforeAnyRequest) {
  const std::string alice = active_alice();
  const std::string id = request_id(1);
  // Each body breaks one rule: it isn't an object, `stream` is missing or isn't the boolean true
  // (the text "true" and the number 1 don't count), or the request id is a number, the nil UUID or
  // no UUID.
  const Json cases[] = {
      Json::array(),
      Json{{"requestId", id}},
      Json{{"requestId", id}, {"stream", false}},
      Json{{"requestId", id}, {"stream", "true"}},
      Json{{"requestId", id}, {"stream", 1}},
      Json{{"requestId", 7}, {"stream", true}},
      Json{{"requestId", "00000000-0000-0000-0000-000000000000"}, {"stream", true}},
      Json{{"requestId", "not-a-uuid"}, {"stream", true}},
  };
  for (const Json& body : cases) {
    auto answer = stream(alice, body);
    EXPECT_FALSE(answer->resolved) << body.dump();
    EXPECT_EQ(answer->value, "AI_INVALID_REQUEST") << body.dump();
  }
  EXPECT_EQ(stream(std::string(81, 'a'), chat_body(id))->value, "AI_INVALID_REQUEST");
  EXPECT_EQ(abort_stream(alice, "00000000-0000-0000-0000-000000000000")->value, "AI_INVALID_REQUEST");
  // A well-formed body without onEvent is refused too, since there would be no channel for the
  // events.
  auto no_channel = harness_.call("cloud_ai_stream", Json{{"owner", alice}, {"body", chat_body(id)}});
  EXPECT_FALSE(no_channel->resolved);
  // None of the refusals may cost a request or leave an event on the channel.
  EXPECT_EQ(chats(), 0);
  EXPECT_TRUE(channel_->messages().empty());
}

TEST_F(CloudCommandsTest, AiStreamBodyOf256KiBIsSentAndOneByteMoreRefused) {
  const std::string alice = active_alice();
  Json body = chat_body(request_id(2), Json{{"pad", ""}});
  // Measures the body with an empty pad. An 'x' adds exactly one byte to the JSON, so a pad of
  // limit - base fills it to the limit: with a base of 100 bytes the pad is limit - 100. One more
  // 'x' is one byte too many.
  const std::size_t base = dump_json(body).size();
  body["pad"] = std::string(cloud_auth::kAiBodyLimit - base, 'x');
  ASSERT_EQ(dump_json(body).size(), cloud_auth::kAiBodyLimit);
  std::atomic<std::size_t> received{0};
  cloud().add_route("POST", "/api/v1/ai/chat", [&](const FakeRequest& r, const std::string&) {
    received = r.body.size();
    return json_response(200, "{}");
  });
  auto sent = stream(alice, body);
  EXPECT_TRUE(sent->resolved) << sent->value.dump();
  // The received size equals the size of dump_json, so the limit is measured on the very bytes
  // that are sent.
  EXPECT_EQ(received.load(), cloud_auth::kAiBodyLimit);
  body["pad"] = std::string(cloud_auth::kAiBodyLimit - base + 1, 'x');
  EXPECT_EQ(stream(alice, body)->value, "AI_INVALID_REQUEST");
  EXPECT_EQ(chats(), 1);
}

TEST_F(CloudCommandsTest, AiStreamRelaysTheServerSentEventsAsTheyCome) {
  const std::string alice = active_alice();
  // Upper-case hexadecimal passes the id check and is kept as given.
  const std::string id = "0000AAAA-0000-4000-8000-00000000000F";
  std::string seen_id;
  std::string authorization;
  cloud().add_route("POST", "/api/v1/ai/chat", [&](const FakeRequest& r, const std::string&) {
    seen_id = parse_json(r.body).value()["requestId"].get<std::string>();
    authorization = r.header("Authorization").value_or("");
    FakeResponse reply;
    reply.headers = {{"Content-Type", "text/event-stream"}};
    reply.pieces = {"data: {\"delta\":\"Hel\"}\n\n", "data: {\"delta\":\"lo\"}\n\n", "data: [DONE]\n\n"};
    // The gap gives the client time to pass a piece on before the next arrives. The test asks for
    // four events or more, which is head, end and at least two chunks, so two pieces may merge but
    // a reply collected as a whole would fail.
    reply.piece_gap = std::chrono::milliseconds(30);
    return reply;
  });
  auto answer = stream(alice, chat_body(id));
  ASSERT_TRUE(answer->resolved) << answer->value.dump();
  EXPECT_EQ(answer->value, nullptr);
  EXPECT_EQ(seen_id, id);
  EXPECT_TRUE(authorization.starts_with("Bearer "));
  Relayed r = relayed();
  EXPECT_EQ(r.head, (Json{{"type", "head"}, {"status", 200}, {"content_type", "text/event-stream"}}));
  EXPECT_EQ(r.bytes, "data: {\"delta\":\"Hel\"}\n\ndata: {\"delta\":\"lo\"}\n\ndata: [DONE]\n\n");
  // One chunk per piece as it arrived, not one collected body.
  EXPECT_GE(r.types.size(), 4u);
  EXPECT_EQ(r.types.front(), "head");
  EXPECT_EQ(r.types.back(), "end");
}

TEST_F(CloudCommandsTest, AiStreamRepliesOf3MiBEndAndOneByteMoreIsTooLarge) {
  const std::string alice = active_alice();
  const std::size_t limit = cloud_auth::kAiReplyLimit;
  // Atomic because the test changes it while the handler reads it on a server thread.
  std::atomic<std::size_t> extra{0};
  cloud().add_route("POST", "/api/v1/ai/chat", [&](const FakeRequest&, const std::string&) {
    FakeResponse reply;
    reply.headers = {{"Content-Type", "text/event-stream"}};
    // Two pieces of half the limit each add up to exactly the limit, and `extra` lengthens the
    // second by one byte in the second round. The first piece is within the limit both times, so
    // it's relayed before the excess is known.
    reply.pieces = {std::string(limit / 2, 'a'), std::string(limit / 2 + extra, 'b')};
    reply.piece_gap = std::chrono::milliseconds(50);
    return reply;
  });
  for (std::size_t more : {0, 1}) {
    extra = more;
    auto answer = stream(alice, chat_body(request_id(10 + static_cast<int>(more))));
    Relayed r = relayed();
    if (more == 0) {
      ASSERT_TRUE(answer->resolved) << answer->value.dump();
      EXPECT_EQ(r.bytes.size(), limit);
      EXPECT_EQ(r.types.back(), "end");
    } else {
      EXPECT_FALSE(answer->resolved);
      EXPECT_EQ(answer->value, "CLOUD_REPLY_TOO_LARGE");
      // The earlier pieces were relayed, no end followed.
      EXPECT_GE(r.bytes.size(), limit / 2);
      EXPECT_LE(r.bytes.size(), limit);
      EXPECT_NE(r.types.back(), "end");
    }
    // Starts the next round with an empty channel; otherwise its events would be added to those
    // just checked.
    new_channel();
  }
}

TEST_F(CloudCommandsTest, AiStreamRetriesA401OnceAndRelaysAnyOtherStatus) {
  const std::string alice = active_alice();
  // The fake's own chat route after a refused token: one head, 200.
  cloud().expire_access_tokens();
  auto refreshed = stream(alice, chat_body(request_id(20)));
  ASSERT_TRUE(refreshed->resolved) << refreshed->value.dump();
  EXPECT_EQ(chats(), 2);
  EXPECT_EQ(cloud().grants("refresh_token"), 1);
  Relayed first = relayed();
  // The 401 of the first attempt has to stay invisible: a head for it as well would tell the
  // receiver that the reply had begun twice.
  EXPECT_EQ(std::count(first.types.begin(), first.types.end(), "head"), 1);
  EXPECT_EQ(first.head["status"], 200);
  EXPECT_NE(first.bytes.find("[DONE]"), std::string::npos);

  // Expected outcomes once the token is accepted by the fake but the route itself answers with an
  // error. A lasting 401 costs two requests and is then relayed, a 500 is relayed at once, and a
  // redirect is refused with no event at all.
  struct Case {
    int status;
    std::string content_type;
    Json answer;  // null: resolved with the status relayed
    int requests;
    std::string relayed_type;
  } cases[] = {
      {401, "application/json", nullptr, 2, "application/json"},
      {500, "text/plain; charset=\xe4", nullptr, 1, ""},
      {302, "text/html", "CLOUD_INVALID_REPLY", 1, ""},
  };
  // The handler runs on a server thread, so the current case is passed to it through an atomic
  // pointer.
  std::atomic<const Case*> current{nullptr};
  cloud().add_route("POST", "/api/v1/ai/chat", [&current](const FakeRequest&, const std::string&) {
    const Case& c = *current.load();
    FakeResponse reply;
    reply.status = c.status;
    reply.headers = {{"Content-Type", c.content_type}, {"Location", "https://elsewhere.example/"}};
    reply.body = R"({"error":"NO"})";
    return reply;
  });
  for (const Case& c : cases) {
    new_channel();
    current = &c;
    const int before = chats();
    // Reuses one request id for all the cases, which works because a finished stream gives its id
    // back.
    auto answer = stream(alice, chat_body(request_id(21)));
    EXPECT_EQ(chats() - before, c.requests) << c.status;
    Relayed r = relayed();
    if (c.answer.is_string()) {
      EXPECT_EQ(answer->value, c.answer);
      EXPECT_TRUE(r.types.empty()) << c.status;
      continue;
    }
    ASSERT_TRUE(answer->resolved) << c.status << answer->value.dump();
    EXPECT_EQ(r.types, (Types{"head", "chunk", "end"})) << c.status;
    EXPECT_EQ(r.head["status"], c.status);
    // The 500 case declares a content type with the byte E4, which isn't valid UTF-8 there and
    // couldn't go into a JSON event; the head carries an empty text instead.
    EXPECT_EQ(r.head["content_type"], c.relayed_type);
    EXPECT_EQ(r.bytes, R"({"error":"NO"})");
  }
}

TEST_F(CloudCommandsTest, AiStreamForAnInactiveOwnerIsStaleWithoutARequest) {
  auto bob = sign_in("bob@example.com", "bob-password");
  active_alice();
  const int before = cloud().total();
  EXPECT_EQ(stream(bob->value["owner"], chat_body(request_id(30)))->value, "CLOUD_STALE_ACCOUNT");
  EXPECT_EQ(cloud().total(), before);
}

TEST_F(CloudCommandsTest, AiStreamSeventeenthIsBusyAndAbortsEndStreams) {
  const std::string alice = active_alice();
  // Read for each request, so the streams started now hang while the one at the end, after the
  // flag is cleared, gets a normal answer.
  std::atomic<bool> stall{true};
  cloud().add_route("POST", "/api/v1/ai/chat", [&](const FakeRequest&, const std::string&) {
    FakeResponse reply = json_response(200, "{}");
    reply.stall = stall.load();  // never answers: the stream runs until aborted
    return reply;
  });
  std::vector<std::shared_ptr<zarp::testing::RecordingResponder>> running;
  for (int n = 0; n < 16; ++n)
    running.push_back(harness_.start("cloud_ai_stream", stream_args(alice, chat_body(request_id(100 + n)))));
  // Each start registers its stream on a worker of its own: wait until all have.
  for (int i = 0; i < 1000 && cloud_auth::running_ai_streams() < 16; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Must be exactly 16 before the next call, or the seventeenth could find a free place and hang
  // like the others.
  ASSERT_EQ(cloud_auth::running_ai_streams(), 16u);
  auto seventeenth = stream(alice, chat_body(request_id(200)));
  EXPECT_EQ(seventeenth->value, "AI_BUSY");
  // A running request id is busy for any owner, and another owner's abort
  // leaves the stream alone.
  EXPECT_EQ(stream("account:other", chat_body(request_id(100)))->value, "AI_BUSY");
  EXPECT_EQ(abort_stream("account:other", request_id(100))->value, nullptr);
  {
    // The answer may be written by a worker at any time, so its counter is read under the
    // responder's own mutex.
    std::lock_guard lock(running[0]->mutex);
    EXPECT_EQ(running[0]->answers, 0);
  }
  // The abort itself resolves with null; it's the aborted stream's call that is rejected, with
  // AI_CANCELLED.
  for (int n = 0; n < 16; ++n) EXPECT_EQ(abort_stream(alice, request_id(100 + n))->value, nullptr);
  for (auto& answer : running) {
    ASSERT_TRUE(answer->wait_for_answer());
    EXPECT_EQ(answer->value, "AI_CANCELLED");
  }
  // The ids are free again.
  stall = false;
  EXPECT_TRUE(stream(alice, chat_body(request_id(100)))->resolved);
}

TEST_F(CloudCommandsTest, AnAbortBeforeTheStreamCancelsItOnceWithoutARequest) {
  const std::string alice = active_alice();
  const std::string id = request_id(300);
  // No such stream is running, yet the abort resolves and is remembered, so it also works when it
  // overtakes the start of its stream.
  EXPECT_EQ(abort_stream(alice, id)->value, nullptr);
  // Remembered for this owner only.
  EXPECT_TRUE(abort_stream("account:other", request_id(301))->resolved);
  EXPECT_EQ(stream(alice, chat_body(id))->value, "AI_CANCELLED");
  EXPECT_EQ(chats(), 0);
  // The remembered abort was used up by the refusal before, so the same id now runs normally.
  auto again = stream(alice, chat_body(id));
  EXPECT_TRUE(again->resolved) << again->value.dump();
  // Id 301 was aborted by another owner, so Alice's stream with that id isn't affected. Together
  // with the repeated stream this makes two requests.
  auto other = stream(alice, chat_body(request_id(301)));
  EXPECT_TRUE(other->resolved) << other->value.dump();
  EXPECT_EQ(chats(), 2);
}

// The eight byte PNG signature followed by plain text. Uploads and downloads accept it as
// image/png, so what counts is how the bytes begin and not whether they decode to a picture.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "image-bytes";
// Begins like a JPEG. It stands for other content under the same id, and for bytes that contradict
// a declared image/png.
const std::string kJpeg = std::string("\xFF\xD8\xFF", 3) + "jpeg-bytes";

struct AttachmentsTest : CloudCommandsTest {
  std::shared_ptr<zarp::testing::RecordingResponder> attachment(const char* command, const std::string& owner,
                                                                const std::string& id) {
    return harness_.call(command, Json{{"owner", owner}, {"id", id}});
  }
  static note_images::NoteImageStore store() { return note_images::note_image_store().value(); }
  // Alice active with an empty image folder (the data folder is the process's).
  std::string alice_without_images() {
    const std::string owner = active_alice();
    std::error_code ignored;
    // The error code overload doesn't throw, so a folder that can't be removed doesn't stop the
    // test at this point.
    std::filesystem::remove_all(store().dir, ignored);
    return owner;
  }
  // The fake counts by full path, so the ids made from 0 to 99 are added up. Tests have to stay in
  // that range; the upper-case id further down lies outside it and is counted by its own path.
  static int transfers(const char* method) {
    int n = 0;
    for (int i = 0; i < 100; ++i) n += cloud().count(kFakeApiHost, method, "/api/v1/attachments/" + request_id(i));
    return n;
  }
  // The image files named after `id` in the owner folder.
  static int files_of(const std::string& id) {
    // Matches by the start of the name and ignores the extension, so the same image stored as two
    // types would count as 2. A folder that doesn't exist gives an empty iteration and 0.
    int n = 0;
    std::error_code none;
    for (const auto& entry : std::filesystem::directory_iterator(store().dir, none))
      if (entry.path().filename().string().starts_with(id)) ++n;
    return n;
  }
};

TEST_F(AttachmentsTest, UploadPutsTheStoredImageAndAnswersTheBackendsStatus) {
  const std::string alice = alice_without_images();
  EXPECT_EQ(attachment("cloud_attachment_upload", alice, request_id(1))->value, "NOTE_IMAGE_MISSING");
  EXPECT_EQ(attachment("cloud_attachment_upload", alice, "not-an-id")->value, "CLOUD_INVALID_ROUTE");
  // Neither the missing image nor the malformed id led to a transfer: both are settled on the
  // device.
  EXPECT_EQ(transfers("PUT"), 0);

  ASSERT_TRUE(note_images::write_note_image(store().dir, request_id(1), "image/png", kPng).ok());
  // The backend's status is the whole answer: 201 when the image is new there, 200 when the same
  // upload is repeated.
  EXPECT_EQ(attachment("cloud_attachment_upload", alice, request_id(1))->value, 201);
  EXPECT_TRUE(cloud().has_attachment(kAlice, request_id(1)));
  EXPECT_EQ(attachment("cloud_attachment_upload", alice, request_id(1))->value, 200);

  // Only the quota code turns a 413 into a rejection of its own. Another code, a page of HTML or
  // any other status here resolves with the plain number, which the test tells from a rejection by
  // the type of `answer`.
  struct Case {
    FakeResponse response;
    Json answer;
  } cases[] = {
      {json_response(413, R"({"error":{"code":"ATTACHMENT_QUOTA_EXCEEDED"}})"), "ATTACHMENT_QUOTA_EXCEEDED"},
      {json_response(413, R"({"error":{"code":"TOO_BIG"}})"), 413},
      {json_response(413, "<html>too large</html>"), 413},
      {json_response(409, "{}"), 409},
      {json_response(500, "oops"), 500},
  };
  std::atomic<const Case*> current{nullptr};
  std::string received_type;
  std::string received_body;
  cloud().add_route("PUT", "/api/v1/attachments/", [&](const FakeRequest& r, const std::string&) {
    received_type = r.header("Content-Type").value_or("");
    received_body = r.body;
    return current.load()->response;
  });
  for (const Case& c : cases) {
    current = &c;
    auto answer = attachment("cloud_attachment_upload", alice, request_id(1));
    EXPECT_EQ(answer->resolved, c.answer.is_number()) << c.response.body;
    EXPECT_EQ(answer->value, c.answer) << c.response.body;
  }
  // The bytes as stored, not base64, with the image's own type.
  EXPECT_EQ(received_type, "image/png");
  EXPECT_EQ(received_body, kPng);
}

TEST_F(AttachmentsTest, DownloadStoresTheBackendsImageOnce) {
  const std::string alice = alice_without_images();
  // The backend has no such image. The 404 is an answer rather than a failure, and no file may be
  // created for it.
  EXPECT_EQ(attachment("cloud_attachment_download", alice, request_id(2))->value, 404);
  EXPECT_EQ(files_of(request_id(2)), 0);

  cloud().put_attachment(kAlice, request_id(2), "image/png", kPng);
  EXPECT_EQ(attachment("cloud_attachment_download", alice, request_id(2))->value, 200);
  EXPECT_EQ(note_images::read_note_image_in(store().dir, request_id(2)).value().bytes, kPng);
  // Already on the device: still asked, the local file kept.
  cloud().put_attachment(kAlice, request_id(2), "image/jpeg", kJpeg);
  EXPECT_EQ(attachment("cloud_attachment_download", alice, request_id(2))->value, 200);
  // The backend now offers a JPEG under the same id, but the PNG stored first is what is read
  // back.
  EXPECT_EQ(note_images::read_note_image_in(store().dir, request_id(2)).value().bytes, kPng);
  // The 404, the first transfer and the repeated one make three, so having the file locally
  // doesn't save the request.
  EXPECT_EQ(transfers("GET"), 3);

  // A type that its bytes contradict; an upper-case id, refused after the transfer.
  cloud().put_attachment(kAlice, request_id(3), "image/png", kJpeg);
  // Declared as PNG but starting like a JPEG, so it's refused and, as the last check shows, not
  // stored.
  EXPECT_EQ(attachment("cloud_attachment_download", alice, request_id(3))->value, "NOTE_IMAGE_INVALID");
  const std::string upper = "0000AAAA-0000-4000-8000-000000000004";
  cloud().put_attachment(kAlice, upper, "image/png", kPng);
  EXPECT_EQ(attachment("cloud_attachment_download", alice, upper)->value, "NOTE_IMAGE_INVALID");
  EXPECT_EQ(cloud().count(kFakeApiHost, "GET", "/api/v1/attachments/" + upper), 1);
  EXPECT_EQ(files_of(request_id(3)), 0);
}

TEST_F(AttachmentsTest, DownloadOf10MiBIsStoredAndOneByteMoreIsTooLarge) {
  const std::string alice = alice_without_images();
  const std::size_t limit = note_images::kMaxImageBytes;
  // kPng is 8 + 11 = 19 bytes, so limit - 19 filler bytes bring the image to the limit exactly.
  // The second image has one byte more.
  std::string exact = kPng + std::string(limit - kPng.size(), 'x');
  cloud().put_attachment(kAlice, request_id(5), "image/png", exact);
  cloud().put_attachment(kAlice, request_id(6), "image/png", exact + "x");
  EXPECT_EQ(attachment("cloud_attachment_download", alice, request_id(5))->value, 200);
  EXPECT_EQ(attachment("cloud_attachment_download", alice, request_id(6))->value, "CLOUD_REPLY_TOO_LARGE");
  EXPECT_EQ(files_of(request_id(6)), 0);
}

TEST_F(AttachmentsTest, TwoConcurrentDownloadsOfOneIdLeaveOneFile) {
  const std::string alice = alice_without_images();
  cloud().put_attachment(kAlice, request_id(7), "image/png", kPng);
  // Both requests are answered only once both have arrived, so that both
  // find no file and both write.
  std::atomic<int> arrived{0};
  cloud().add_route("GET", "/api/v1/attachments/", [&](const FakeRequest&, const std::string&) {
    ++arrived;
    // Waits at most 500 * 10 ms = 5 s for the other request. The bound matters: if the second
    // never came, the test would fail its checks instead of hanging.
    for (int i = 0; i < 500 && arrived.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    FakeResponse r;
    r.headers = {{"Content-Type", "image/png"}};
    r.body = kPng;
    return r;
  });
  auto first = harness_.start("cloud_attachment_download", Json{{"owner", alice}, {"id", request_id(7)}});
  auto second = harness_.start("cloud_attachment_download", Json{{"owner", alice}, {"id", request_id(7)}});
  ASSERT_TRUE(first->wait_for_answer());
  ASSERT_TRUE(second->wait_for_answer());
  EXPECT_EQ(first->value, 200);
  EXPECT_EQ(second->value, 200);
  EXPECT_EQ(arrived.load(), 2);
  // Both downloads answer 200, and the one that finishes second must neither fail nor leave a
  // second file or a temporary one under the id's name.
  EXPECT_EQ(files_of(request_id(7)), 1);
}

TEST_F(AttachmentsTest, A401IsRetriedOnceAndAnInactiveOwnerSendsNothing) {
  auto bob = sign_in("bob@example.com", "bob-password");
  const std::string alice = alice_without_images();
  ASSERT_TRUE(note_images::write_note_image(store().dir, request_id(8), "image/png", kPng).ok());
  cloud().expire_access_tokens();
  EXPECT_EQ(attachment("cloud_attachment_upload", alice, request_id(8))->value, 201);
  // The refused upload and its retry, with one refresh between them. Attachments thus follow the
  // same rule as cloud_request.
  EXPECT_EQ(transfers("PUT"), 2);
  EXPECT_EQ(cloud().grants("refresh_token"), 1);

  const int before = cloud().total();
  EXPECT_EQ(attachment("cloud_attachment_upload", bob->value["owner"], request_id(8))->value, "CLOUD_STALE_ACCOUNT");
  EXPECT_EQ(attachment("cloud_attachment_download", bob->value["owner"], request_id(8))->value, "CLOUD_STALE_ACCOUNT");
  EXPECT_EQ(cloud().total(), before);
}

TEST_F(CloudCommandsTest, TheFakesWorkspaceSyncKeepsRevisionsAndRefusesAStaleBase) {
  const std::string alice = active_alice();
  const std::string device = "11111111-2222-4333-8444-555555555555";
  // Pushes one version of the same task. Only the operation id, the title and the base revision
  // vary, so the outcome depends on the base alone.
  auto push = [&](const std::string& operation, const std::string& title, const std::string& base) {
    Json mutation{{"entityType", "task"},
                  {"entityId", "t1"},
                  {"action", "put"},
                  {"baseRevision", base},
                  {"data", {{"id", "t1"}, {"title", title}}}};
    Json body{{"protocolVersion", 1},
              {"deviceId", device},
              {"operationId", operation},
              {"source", "user"},
              {"mutations", Json::array({mutation})}};
    return request(alice, "POST", "/api/v1/sync/push", body);
  };
  auto first = push(request_id(1), "one", "0");
  ASSERT_TRUE(first->resolved) << first->value.dump();
  EXPECT_EQ(first->value["status"], 200);
  // Base "0" means that the task is new to the cloud, and the accepted batch becomes revision "1".
  EXPECT_EQ(first->value["body"]["batch"]["revision"], "1");
  // The same base again is stale: the backend's copy comes back with the conflict.
  auto stale = push(request_id(2), "two", "0");
  EXPECT_EQ(stale->value["status"], 409);
  EXPECT_EQ(stale->value["body"]["conflicts"][0]["current"]["data"]["title"], "one");
  auto pulled = request(alice, "GET", "/api/v1/sync/pull?deviceId=" + device + "&cursor=0&limit=100");
  ASSERT_TRUE(pulled->resolved) << pulled->value.dump();
  // Reading from cursor 0 gives the one accepted batch and moves the cursor to its revision. The
  // refused push left no batch, no revision and no second entity.
  EXPECT_EQ(pulled->value["body"]["nextCursor"], "1");
  EXPECT_EQ(pulled->value["body"]["hasMore"], false);
  EXPECT_EQ(pulled->value["body"]["batches"].size(), 1u);
  EXPECT_EQ(cloud().sync_revision(kAlice), 1);
  EXPECT_EQ(cloud().sync_entities(kAlice).size(), 1u);
}

// The fake's block format, through cloud_request as the sync engine uses it:
// the switch waits for every registered device to offer "block_documents",
// a page written with its text is refused once pages are blocks, and the
// conversion turns each page into a migration batch that loses no text.
TEST_F(CloudCommandsTest, TheFakesBlockFormatWaitsForEveryDeviceAndConvertsPagesWhole) {
  cloud().set_initial_block_format(1);
  // The server is shared by the suite, so the format has to be set back for the tests after this
  // one. A destructor does it even when an ASSERT leaves the test early.
  struct Restore {
    cloud_auth::testing::FakeCloud& cloud;
    ~Restore() { cloud.set_initial_block_format(0); }
  } restore{cloud()};
  const std::string alice = active_alice();
  const std::string mine = "11111111-2222-4333-8444-555555555555";
  const std::string old = "22222222-2222-4222-8222-222222222222";
  auto j = [](const std::string& text) { return parse_json(text).value(); };
  auto post = [&](const std::string& path, const Json& body) { return request(alice, "POST", path, body)->value; };
  // Registers a device, or registers it again with other capabilities. An incapable device sends
  // no capabilities member at all, as a client would that doesn't know it.
  auto device = [&](const std::string& id, bool capable) {
    Json body{{"name", "Zarp Calendar"}, {"platform", "linux"}, {"appVersion", "2.0.0"}};
    if (capable) body["capabilities"] = Json::array({"block_documents"});
    return request(alice, "PUT", "/api/v1/devices/" + id, body)->value["status"];
  };
  auto push = [&](const std::string& operation, const Json& mutations) {
    return post("/api/v1/sync/push", Json{{"protocolVersion", 1},
                                          {"deviceId", mine},
                                          {"operationId", operation},
                                          {"source", "user"},
                                          {"mutations", mutations}});
  };
  // A page that has both its text and a document of two blocks, so the conversion can take the
  // blocks as they are.
  const Json note = j(R"({"id":"n1","title":"Plan","body":"# Plan\n- [ ] go","cloudPosition":0,
    "document":{"schemaVersion":1,"blocks":[{"id":"b1","type":"h1","text":"Plan","prefix":"# ","indent":0},
      {"id":"b2","type":"todo","text":"go","prefix":"- [ ] ","indent":0,"checked":false}]}})");
  // A page with text alone. The link covers characters 4 to 9: "see " takes the first four and
  // "[[A]]" the next five. These offsets must still fit after the conversion.
  const Json text_only =
      j(R"({"id":"n2","title":"T","body":"see [[A]]","links":[{"start":4,"end":9,"targetId":"a"}]})");
  const Json day = j(R"({"date":"2026-12-18","title":"","createdAt":null,"lines":[
    {"id":"l1","text":"- item","indent":1},{"id":"l2","text":"done","indent":0,"todo":true,"todoPrefix":"[x] ","taskId":"t"}]})");
  auto put = [](const char* kind, const std::string& id, const Json& data) -> Json {
    return Json{{"entityType", kind}, {"entityId", id}, {"action", "put"}, {"baseRevision", "0"}, {"data", data}};
  };

  ASSERT_EQ(device(mine, true), 200);
  ASSERT_EQ(device(old, false), 200);
  // All three pages go up in a single push, so they share revision "1".
  Json first =
      push(request_id(1),
           Json::array({put("note", "n1", note), put("note", "n2", text_only), put("daily_note", "2026-12-18", day)}));
  ASSERT_EQ(first["status"], 200) << first.dump();

  Json refused = post("/api/v1/sync/block-format", Json{{"deviceId", mine}});
  EXPECT_EQ(refused["status"], 409);
  // The refusal names just the device that lacks the capability; the one asking isn't among the
  // blockers.
  EXPECT_EQ(refused["body"]["error"]["blockers"], j(R"([{"id":")" + old + R"(","name":"Zarp Calendar",
    "platform":"linux","appVersion":"2.0.0"}])"));
  ASSERT_EQ(device(old, true), 200);
  // The old device has registered again with the capability, so the same request succeeds. Format
  // 2 is the state in which new pages must be blocks while the old ones still wait for conversion.
  Json switched = post("/api/v1/sync/block-format", Json{{"deviceId", mine}});
  EXPECT_EQ(switched["body"], j(R"({"blockFormat":2,"blockFormatRevision":"1"})"));

  Json stale = push(request_id(2), Json::array({put("note", "n3", note)}));
  EXPECT_EQ(stale["status"], 409);
  EXPECT_EQ(stale["body"]["code"], "BLOCK_FORMAT_CHANGED");

  // Converts at most two of the three pages, so the format stays 2. The second call takes the last
  // page and moves it to 3. The revision is then "4": one for the push and one for each of the
  // three pages.
  EXPECT_EQ(post("/api/v1/sync/block-format/convert", Json{{"deviceId", mine}, {"limit", 2}})["body"]["blockFormat"],
            2);
  Json done = post("/api/v1/sync/block-format/convert", Json{{"deviceId", mine}, {"limit", 2}});
  EXPECT_EQ(done["body"], j(R"({"blockFormat":3,"blockFormatRevision":"4"})"));
  EXPECT_EQ(cloud().sync_block_format(kAlice), 3);

  std::map<std::string, Json> data;
  for (const Json& entity : cloud().sync_entities(kAlice))
    data[entity["entityType"].get<std::string>() + " " + entity["entityId"].get<std::string>()] = entity["data"];
  // The page keeps its title and a format mark; its text now exists in the blocks and is gone from
  // here.
  EXPECT_EQ(data["note n1"], j(R"({"id":"n1","title":"Plan","blockFormat":2})"));
  EXPECT_EQ(data[R"(note_block ["n1","b2"])"]["block"]["cloudPosition"], 1);
  // A page without a document becomes one markdown block with the fixed id "body", and its text
  // and links are carried over unchanged.
  EXPECT_EQ(data[R"(note_block ["n2","body"])"],
            j(R"({"noteId":"n2","block":{"id":"body","type":"markdown","text":"see [[A]]","prefix":"","indent":0,
              "links":[{"start":4,"end":9,"targetId":"a"}],"cloudPosition":0}})"));
  // Member order aside: the block is what the line reads back as.
  EXPECT_TRUE(json_equal(data[R"(daily_block ["2026-12-18","l1"])"]["block"],
                         j(R"({"id":"l1","type":"p","text":"- item","prefix":"  ","indent":2,"cloudPosition":0})")));
  EXPECT_TRUE(json_equal(data[R"(daily_block ["2026-12-18","l2"])"]["block"],
                         j(R"({"id":"l2","type":"todo","text":"done","prefix":"[x] ","indent":0,"checked":true,
                           "doing":false,"taskId":"t","cloudPosition":1})")));
  // Three pages, two blocks from n1, one from n2 and two from the daily note: 3 + 2 + 1 + 2 = 8.
  EXPECT_EQ(data.size(), 8u);

  // Cursor 1 skips the original push, so the rest are the three migration batches. Each gives the
  // page's former revision "1" as the state before the change.
  Json pulled = request(alice, "GET", "/api/v1/sync/pull?deviceId=" + mine + "&cursor=1&limit=100")->value["body"];
  ASSERT_EQ(pulled["batches"].size(), 3u);
  EXPECT_EQ(pulled["blockFormat"], 3);
  for (const Json& batch : pulled["batches"]) {
    EXPECT_EQ(batch["source"], "migration");
    EXPECT_EQ(batch["changes"][0]["before"]["revision"], "1");
  }
}

struct RecordingsTest : CloudCommandsTest {
  // 32 hexadecimal digits, half of them upper case, so the tests also show that mixed case is
  // accepted.
  static constexpr const char* kId = "0123456789abcdef0123456789ABCDEF";
  static std::filesystem::path folder() { return db::app_support_dir().value() / "recordings"; }
  // A fresh recordings folder with one recording of `bytes` bytes and, unless
  // told otherwise, its index record.
  static void recording(std::size_t bytes, std::optional<std::string> record = std::string()) {
    // Clears the folder first, so a record from an earlier call can't be taken for this one's. For
    // `record`, an empty text writes the usual index record, nullopt writes none, and any other
    // text is written as it is, even if it isn't JSON.
    std::error_code ignored;
    std::filesystem::remove_all(folder(), ignored);
    std::filesystem::create_directories(folder());
    // The stream is a temporary that is closed at the end of the statement, so the file is
    // complete before a command opens it.
    std::ofstream(folder() / (std::string(kId) + ".m4a"), std::ios::binary) << std::string(bytes, 'a');
    if (record && record->empty())
      record = std::string(R"({"id":")") + kId +
               R"(","taskId":"t1","owner":"o","startedAt":"2026-12-18T00:00:00Z","durationMs":1000,)"
               R"("systemAudio":false,"incomplete":false,"job":null,"transcribed":false})";
    if (record) std::ofstream(folder() / (std::string(kId) + ".json"), std::ios::binary) << *record;
  }
  static std::string index_record() { return read_file(folder() / (std::string(kId) + ".json"), 1 << 20).value(); }
  std::shared_ptr<zarp::testing::RecordingResponder> upload(const std::string& owner, const std::string& id = kId) {
    return harness_.call("recording_upload", Json{{"owner", owner}, {"id", id}});
  }
  static int uploads() { return api("POST", "/api/v1/transcriptions"); }
  // A job request as the recordings' commands make it.
  Result<cloud_auth::CloudReply> job_request(const std::string& method, const std::string& owner,
                                             const std::string& job) {
    // Turns the callback into a return value. The promise lives on this stack and is used by
    // reference, which works because get() doesn't return until the callback has set it.
    std::promise<Result<cloud_auth::CloudReply>> answer;
    transcription_request(&harness_.runtime, method, owner, job,
                          [&](Result<cloud_auth::CloudReply> reply) { answer.set_value(std::move(reply)); });
    return answer.get_future().get();
  }
  // The backend's new-job route: answers `status` and `body`, noting what it was sent.
  struct Seen {
    // Both lists grow by one entry per request, so the same index in `keys` and `sizes` belongs to
    // the same attempt.
    std::vector<std::string> keys;
    std::vector<std::size_t> sizes;
  };
  void job_route(Seen& seen, int status, std::string body) {
    // The handler refers to the caller's Seen, which must outlive the requests; status and body
    // are copied.
    cloud().add_route("POST", "/api/v1/transcriptions",
                      [&seen, status, body](const FakeRequest& r, const std::string&) {
                        seen.keys.push_back(r.header("Idempotency-Key").value_or(""));
                        seen.sizes.push_back(r.body.size());
                        return json_response(status, body);
                      });
  }
};

TEST_F(RecordingsTest, RefusesBadIdsAndMissingFilesAndSendsUpTo64MiBExactly) {
  const std::string alice = active_alice();
  recording(10);
  // One digit short, one too many, and the right length with a letter that isn't hexadecimal. The
  // text means "invalid recording"; the one for a valid id without a file means "the recording
  // file does not exist".
  for (std::string id : {std::string(31, 'a'), std::string(33, 'a'), std::string(31, 'a') + "g"}) {
    EXPECT_EQ(upload(alice, id)->value, "无效的录音") << id;
  }
  EXPECT_EQ(upload(alice, std::string(32, 'b'))->value, "录音文件不存在");
  EXPECT_EQ(uploads(), 0);

  Seen seen;
  job_route(seen, 201, R"({"id":"0000aaaa-0000-4000-8000-000000000001"})");
  // One byte over the limit. The command answers 413 itself, in the form a backend's reply has,
  // and sends nothing, so a caller handles both in one way.
  recording(cloud_auth::kMaxRecordingBytes + 1);
  auto over = upload(alice);
  ASSERT_TRUE(over->resolved) << over->value.dump();
  EXPECT_EQ(over->value, (Json{{"status", 413}, {"body", nullptr}}));
  EXPECT_EQ(uploads(), 0);

  recording(cloud_auth::kMaxRecordingBytes);
  auto exact = upload(alice);
  ASSERT_TRUE(exact->resolved) << exact->value.dump();
  EXPECT_EQ(exact->value["status"], 201);
  ASSERT_EQ(seen.sizes.size(), 1u);
  // The body holds the recording's bytes and nothing else, so its size is exactly the limit.
  EXPECT_EQ(seen.sizes[0], cloud_auth::kMaxRecordingBytes);
}

TEST_F(RecordingsTest, NotesTheJobInTheIndexRecordOnlyWhenTheReplyNamesOne) {
  const std::string job = "0000aaaa-0000-4000-8000-000000000002";
  struct Case {
    const char* what;
    int status;
    std::string body;
    std::optional<std::string> record;  // "": the usual record; nullopt: none
    Json answer;                        // a text: the failure
    bool job_noted;
  };
  // The job is noted when the reply has an id and there is a record to put it in. Without a record
  // the upload still succeeds. A 413 loses its body and looks the same as the one for an oversized
  // file.
  const std::vector<Case> cases = {
      {"a job", 201, R"({"id":")" + job + R"("})", "", Json{{"status", 201}, {"body", {{"id", job}}}}, true},
      {"no id", 201, R"({"queued":true})", "", Json{{"status", 201}, {"body", {{"queued", true}}}}, false},
      {"no record", 201, R"({"id":")" + job + R"("})", std::nullopt, Json{{"status", 201}, {"body", {{"id", job}}}},
       false},
      {"backend 413", 413, R"({"error":{"code":"TOO_LARGE"}})", "", Json{{"status", 413}, {"body", nullptr}}, false},
      {"broken record", 201, R"({"id":")" + job + R"("})", "{not json", Json(), false},
  };
  for (const Case& c : cases) {
    Seen seen;
    // Starts each case with fresh counts and routes. The users' sessions are gone as well, so
    // Alice signs in again.
    server_->reset_with_test_users();
    const std::string owner = active_alice();
    job_route(seen, c.status, c.body);
    recording(100, c.record);
    const std::string before = c.record ? index_record() : "";
    auto answer = upload(owner);
    if (c.answer.is_null()) {
      EXPECT_FALSE(answer->resolved) << c.what;
      // The parser's own text, although the upload itself succeeded.
      EXPECT_EQ(answer->value, parse_json(*c.record).failure().text) << c.what;
      // The failure comes after the transfer: the recording was sent once, and it was reading the
      // broken record afterwards that failed.
      EXPECT_EQ(seen.keys.size(), 1u) << c.what;
      continue;
    }
    ASSERT_TRUE(answer->resolved) << c.what << answer->value.dump();
    EXPECT_EQ(answer->value, c.answer) << c.what;
    if (!c.record) continue;
    if (!c.job_noted) {
      EXPECT_EQ(index_record(), before) << c.what;
      continue;
    }
    // Only `job` changed; the members kept their order.
    Json expected = parse_json(before).value();
    // Sets the one member in the parsed original and compares the complete text, so a record
    // written with its members reordered or dropped would be caught.
    expected["job"] = job;
    EXPECT_EQ(index_record(), dump_json(expected)) << c.what;
  }
}

TEST_F(RecordingsTest, ARetryAfter401SendsTheSameBodyAndKey) {
  const std::string alice = active_alice();
  recording(4096);
  Seen seen;
  int calls = 0;
  cloud().add_route("POST", "/api/v1/transcriptions", [&](const FakeRequest& r, const std::string&) {
    seen.keys.push_back(r.header("Idempotency-Key").value_or(""));
    seen.sizes.push_back(r.body.size());
    // The first 401 comes from the route and not from an expired token, but the client treats it
    // the same: it refreshes once and sends again.
    return ++calls == 1 ? json_response(401, R"({"error":{"code":"UNAUTHORIZED"}})")
                        : json_response(201, R"({"id":"0000aaaa-0000-4000-8000-000000000003"})");
  });
  auto answer = upload(alice);
  ASSERT_TRUE(answer->resolved) << answer->value.dump();
  EXPECT_EQ(answer->value["status"], 201);
  // The recording's id is the Idempotency-Key. It's the same on both attempts, so a backend that
  // did take the first one could recognise the second. The equal sizes show that the file was sent
  // in full again.
  EXPECT_EQ(seen.keys, (std::vector<std::string>{kId, kId}));
  EXPECT_EQ(seen.sizes, (std::vector<std::size_t>{4096, 4096}));
  EXPECT_EQ(cloud().grants("refresh_token"), 1);
}

TEST_F(RecordingsTest, JobRequestsCheckTheJobIdAndAnswerAnyStatus) {
  const std::string alice = active_alice();
  const std::string job = "0000aaaa-0000-4000-8000-000000000004";
  const int before = cloud().total();
  auto refused = job_request("GET", alice, "not-a-job");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.failure().text, "CLOUD_INVALID_ROUTE");
  // A malformed job id fails before any request, as it would otherwise become part of the path.
  EXPECT_EQ(cloud().total(), before);

  // A route ending in a slash serves the paths below it, so the handler answers for any job id.
  cloud().add_route("GET", "/api/v1/transcriptions/", [](const FakeRequest&, const std::string&) {
    return json_response(200, R"({"status":"done","text":"hello"})");
  });
  cloud().add_route("DELETE", "/api/v1/transcriptions/", [](const FakeRequest&, const std::string&) {
    return json_response(404, R"({"error":{"code":"NOT_FOUND"}})");
  });
  auto polled = job_request("GET", alice, job);
  ASSERT_TRUE(polled.ok()) << polled.failure().text;
  EXPECT_EQ(cloud_auth::cloud_reply_json(*polled),
            (Json{{"status", 200}, {"body", {{"status", "done"}, {"text", "hello"}}}}));
  auto released = job_request("DELETE", alice, job);
  ASSERT_TRUE(released.ok()) << released.failure().text;
  // A 404 is still a successful call: it comes back as status and body, and the caller decides
  // what a missing job means.
  EXPECT_EQ(released->status, 404);
  EXPECT_EQ(released->body, (Json{{"error", {{"code", "NOT_FOUND"}}}}));
  EXPECT_EQ(api("DELETE", ("/api/v1/transcriptions/" + job).c_str()), 1);

  // Another owner than the active one: nothing is sent.
  const int sent = cloud().total();
  EXPECT_FALSE(job_request("GET", "account:" + std::string(64, 'f'), job).ok());
  EXPECT_EQ(cloud().total(), sent);
}

TEST_F(RecordingsTest, TheFakesJobIsUploadedPolledAndReleased) {
  const std::string alice = active_alice();
  recording(2048);
  auto uploaded = upload(alice);
  ASSERT_TRUE(uploaded->resolved) << uploaded->value.dump();
  ASSERT_EQ(uploaded->value["status"], 201);
  const std::string job = uploaded->value["body"]["id"].get<std::string>();
  // The id was written to the index record during the upload, so the job can be found again from
  // the file alone.
  EXPECT_EQ(parse_json(index_record()).value()["job"], job);
  // The same recording again is the same job (its Idempotency-Key).
  EXPECT_EQ(upload(alice)->value["body"]["id"], job);

  auto polled = job_request("GET", alice, job);
  ASSERT_TRUE(polled.ok()) << polled.failure().text;
  EXPECT_EQ(polled->body["status"], "completed");
  // The fake reports how many bytes it received, and they match the recording of 2048.
  EXPECT_EQ(polled->body["bytes"], 2048);
  const Json& segments = polled->body["segments"];
  // Three segments with the first speaker returning in the last, so a speaker may occur more than
  // once and segments aren't grouped by speaker.
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[0]["speaker"], cloud_auth::testing::kFakeFirstSpeaker);
  EXPECT_EQ(segments[1]["speaker"], cloud_auth::testing::kFakeSecondSpeaker);
  EXPECT_EQ(segments[2]["speaker"], cloud_auth::testing::kFakeFirstSpeaker);
  EXPECT_EQ(segments[1]["text"], cloud_auth::testing::kFakeTranscriptLines[1]);
  auto released = job_request("DELETE", alice, job);
  ASSERT_TRUE(released.ok());
  // Releasing answers 204 without content, and the poll after it gets 404 because the job no
  // longer exists.
  EXPECT_EQ(released->status, 204);
  EXPECT_EQ(job_request("GET", alice, job)->status, 404);
}

}  // namespace
}  // namespace zarp::commands
