/*
 * Runs the sign-in, token refresh, sign-out and model list against a local HTTPS account service
 * and a real browser process. Most sign-ins start the Python script, which visits the authorize
 * page and calls back to the loopback listener; the code is then exchanged at the fake service and
 * the login lands in a temporary credential store. Tests steer the outcome through the fields of
 * the fake service and through marker files in the fixture's root, which the script looks for when
 * it starts. They judge it by the returned result, the stored record and the requests the server
 * saw. Python 3 must be on the path.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "account_fake.h"
#include "zarp/agent/chatgpt/catalogue.h"
#include "zarp/agent/chatgpt/sign_in.h"
#include "zarp/base/crypto.h"
#include "zarp/oauth/pkce.h"

namespace zarp::agent::chatgpt {
namespace {

using namespace std::chrono_literals;
using testing::AccountFixture;
using testing::make_id_token;

// The test browser: fetches the authorize page over HTTPS (trusting the test
// CA), follows its redirect to the loopback listener and writes the status of
// each request into its log. With a "wrong" file beside the log it first
// calls the callback with a wrong state.
constexpr const char* kBrowserScript = R"(#!/usr/bin/env python3
import os, ssl, sys, urllib.error, urllib.parse, urllib.request
url = sys.argv[1]
here = os.path.dirname(os.path.abspath(__file__))
log = open(os.path.join(here, 'browser.log'), 'a')
query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(url).query))
def status(address, context=None):
    try:
        return urllib.request.urlopen(address, timeout=10, context=context).status
    except urllib.error.HTTPError as e:
        return e.code
def raw(port, data, wait=0):
    import socket, time
    s = socket.create_connection(('127.0.0.1', port), timeout=10)
    s.sendall(data)
    if wait:
        time.sleep(wait)
    answer = s.recv(64)
    s.close()
    return answer.split(b'\r\n')[0].decode()
if os.path.exists(os.path.join(here, 'probes')):
    port = urllib.parse.urlsplit(query['redirect_uri']).port
    state = query['state']
    # The authorize page is visited (the service learns the nonce) without
    # following its redirect.
    class Stay(urllib.request.HTTPRedirectHandler):
        def redirect_request(self, *args):
            return None
    context = ssl.create_default_context(cafile=os.path.join(here, 'tls', 'ca.pem'))
    try:
        urllib.request.build_opener(Stay, urllib.request.HTTPSHandler(context=context)).open(url, timeout=10)
    except urllib.error.HTTPError:
        pass
    probes = [
        ('post', b'POST /auth/callback?state=' + state.encode() + b'&code=c HTTP/1.1\r\nHost: x\r\n\r\n'),
        ('double-slash', b'GET //auth/callback?state=' + state.encode() + b'&code=c HTTP/1.1\r\n\r\n'),
        ('trailing-slash', b'GET /auth/callback/?state=' + state.encode() + b'&code=c HTTP/1.1\r\n\r\n'),
        ('empty-code', b'GET /auth/callback?state=' + state.encode() + b'&code= HTTP/1.1\r\n\r\n'),
        ('long-code', b'GET /auth/callback?state=' + state.encode() + b'&code=' + b'c' * 16385 + b' HTTP/1.1\r\n\r\n'),
        ('no-line-end', b'GET /' + b'a' * 33000),
        ('silent', b''),
    ]
    for name, data in probes:
        log.write('%s %s\n' % (name, raw(port, data)))
        log.flush()
    # The first state wins when the query names it twice.
    log.write('twice %s\n' % raw(port, b'GET /auth/callback?state=' + state.encode() + b'&state=x&code=good HTTP/1.1\r\n\r\n'))
    log.write('callback done\n')
    sys.exit(0)
if os.path.exists(os.path.join(here, 'wrong')):
    log.write('wrong-state %d\n' % status(query['redirect_uri'] + '?state=wrong&code=abc'))
    log.flush()
context = ssl.create_default_context(cafile=os.path.join(here, 'tls', 'ca.pem'))
log.write('callback %d\n' % status(url, context))
)";

// Owns the fake service and the browser script for one test. GoogleTest builds a new object for
// each test, so records, markers and request lists do not carry over between them.
class SignInTest : public ::testing::Test {
 protected:
  // The script finds tls/ca.pem, the marker files and its log through its own folder, so it has to
  // sit directly in the fixture's root. The unnamed stream is closed at the end of its statement,
  // which puts the full text on disk before the file is made executable and run.
  SignInTest() {
    browser_ = f_.root / "browser.py";
    std::ofstream(browser_) << kBrowserScript;
    ::chmod(browser_.c_str(), 0700);
  }
  // The opener captures this, so the options must not outlive the test object. The wait of 20 s
  // leaves room for the script's start and for the probes, one of which is a connection that sends
  // nothing.
  SignInOptions browser_options() {
    SignInOptions o;
    o.locale = "zh";
    o.opener = [this](const std::string& url) { return oauth::open_browser_with(browser_.string(), url); };
    o.wait = 20s;
    return o;
  }
  // The browser writes its log after the answer came, which may be after
  // the sign-in returned: wait a little for the line.
  std::string browser_log(std::string_view wanted = "callback") {
    // Polls up to 500 times with 10 ms between reads, about 5 s in all. If the wanted text never
    // appears, the last content is returned anyway, so that the caller's assertion can print it.
    // The script appends to its log, so after a second sign-in in one test a line from the first
    // can already satisfy the search.
    std::string text;
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(f_.root / "browser.log");
      text.assign(std::istreambuf_iterator<char>(in), {});
      if (text.find(wanted) != std::string::npos) break;
      std::this_thread::sleep_for(10ms);
    }
    return text;
  }
  // Gives nullopt both when nothing is saved and when the read fails, but a failed read also fails
  // the test. A test that saves a damaged record therefore has to check the read error by another
  // way.
  std::optional<ChatgptLogin> stored() {
    auto read = chatgpt_login_read(f_.places());
    EXPECT_TRUE(read.ok());
    return read.ok() ? *read : std::nullopt;
  }

  // Declared before browser_ because the constructor derives the script's path from its root; its
  // destructor removes that folder with the script and log in it.
  AccountFixture f_;
  testing::fs::path browser_;
};

TEST_F(SignInTest, BrowserSignInSavesTheRecordAndReportsFirstOnce) {
  // The script has the name ca.pem written into it, so a renamed certificate file is reported here
  // and not as an obscure failure of the browser.
  ASSERT_EQ(f_.certs.ca_file.filename(), "ca.pem");
  // The file's presence alone is the signal; its content is not read.
  std::ofstream(f_.root / "wrong") << "";
  auto first = chatgpt_sign_in(f_.places(), f_.settings, browser_options());
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(first->first);
  EXPECT_TRUE(first->connected);
  EXPECT_TRUE(first->plan_usage);
  EXPECT_EQ(first->email, "ada@example.test");
  // The wrong state was answered 400 and the sign-in went on to the right one.
  EXPECT_NE(browser_log().find("wrong-state 400"), std::string::npos) << browser_log();
  EXPECT_NE(browser_log().find("callback 200"), std::string::npos) << browser_log();

  auto record = stored();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->access, "access-1");
  EXPECT_EQ(record->refresh, "refresh-1");
  EXPECT_EQ(record->client_id, "client-1");
  // The service grants 3600 s, yet 3,420,000 ms is 3420 s: the stored expiry lies 180 s earlier,
  // so a token is renewed before it really runs out. The tolerance of 60 s absorbs the time the
  // sign-in took and is still too small to hide a missing margin.
  EXPECT_NEAR(static_cast<double>(record->expires_at), static_cast<double>(chatgpt_now_ms() + 3'420'000), 60'000.0);

  // What went to the service: the authorize query and the code exchange with
  // the verifier whose S256 digest the authorize page was given.
  auto requests = f_.server->requests();
  const auto authorize = std::find_if(requests.begin(), requests.end(),
                                      [](const auto& r) { return r.target.starts_with("/api/accounts/authorize"); });
  ASSERT_NE(authorize, requests.end());
  auto q = testing::query_of(authorize->target);
  EXPECT_EQ(testing::value_of(q, "client_id"), "client-1");
  EXPECT_EQ(testing::value_of(q, "scope"), kScope);
  EXPECT_EQ(testing::value_of(q, "resource"), f_.settings.api_base);
  EXPECT_TRUE(testing::value_of(q, "ext_agent_host_id").starts_with("urn:uuid:"));
  EXPECT_TRUE(testing::value_of(q, "redirect_uri").starts_with("http://127.0.0.1:"));
  EXPECT_TRUE(testing::value_of(q, "redirect_uri").ends_with("/auth/callback"));
  const auto exchange = std::find_if(requests.begin(), requests.end(),
                                     [](const auto& r) { return r.target == "/api/accounts/oauth/token"; });
  ASSERT_NE(exchange, requests.end());
  auto form = oauth::form_query_pairs(exchange->body);
  EXPECT_EQ(testing::value_of(form, "grant_type"), "authorization_code");
  EXPECT_EQ(testing::value_of(form, "code"), "the-code");
  // Recomputes the challenge from the verifier sent with the code, which ties the two requests to
  // the same sign-in.
  EXPECT_EQ(oauth::pkce_s256_challenge(testing::value_of(form, "code_verifier")),
            testing::value_of(q, "code_challenge"));
  EXPECT_EQ(exchange->header("Content-Type"), "application/x-www-form-urlencoded");

  // The status agrees; a second sign-in is no longer the first and keeps the
  // host identifier.
  ChatgptStatus status = chatgpt_status_read(f_.places(), f_.settings);
  // The sign-in itself returned first as true; a status read afterwards already shows false.
  EXPECT_EQ(chatgpt_status_to_json(status),
            R"({"available":true,"connected":true,"email":"ada@example.test","planUsage":true,"first":false})");
  // Without the marker the second browser goes straight to the authorize page.
  testing::fs::remove(f_.root / "wrong");
  auto second = chatgpt_sign_in(f_.places(), f_.settings, browser_options());
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_FALSE(second->first);
  const auto all = f_.server->requests();
  auto host_ids = std::count_if(all.begin(), all.end(), [&](const auto& r) {
    return r.target.starts_with("/api/accounts/authorize") &&
           testing::value_of(testing::query_of(r.target), "ext_agent_host_id") ==
               testing::value_of(q, "ext_agent_host_id");
  });
  // Counts the authorize requests that carry the first sign-in's identifier: one from each of the
  // two sign-ins.
  EXPECT_EQ(host_ids, 2);
  struct stat info {};
  ASSERT_EQ(::stat((f_.root / "data").c_str(), &info), 0);
  // The mask keeps the permission bits only; the data folder must be open to its owner and to
  // nobody else.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The script visits the authorize page without following its redirect, so the fake learns the
// nonce, and then sends raw requests to the listener. Each malformed one must get a 400 while the
// same sign-in keeps waiting. The long code is 16385 characters, one more than 16384. The silent
// probe sends no bytes and gives up after 10 s, so the listener has to answer an idle connection
// sooner than that.
TEST_F(SignInTest, InvalidCallbacksAre400AndTheWaitGoesOn) {
  std::ofstream(f_.root / "probes") << "";
  auto result = chatgpt_sign_in(f_.places(), f_.settings, browser_options());
  ASSERT_TRUE(result.ok()) << result.error();
  const std::string log = browser_log("callback done");
  for (const char* probe :
       {"post", "double-slash", "trailing-slash", "empty-code", "long-code", "no-line-end", "silent"})
    EXPECT_NE(log.find(std::string(probe) + " HTTP/1.1 400 Bad Request"), std::string::npos) << probe << "\n" << log;
  EXPECT_NE(log.find("twice HTTP/1.1 200 OK"), std::string::npos) << log;
  auto requests = f_.server->requests();
  const auto exchange = std::find_if(requests.begin(), requests.end(),
                                     [](const auto& r) { return r.target == "/api/accounts/oauth/token"; });
  ASSERT_NE(exchange, requests.end());
  // The malformed probes carry the code "c", an empty code or none that could pass for this one,
  // so "good" shows that the exchange used the final, valid callback.
  EXPECT_EQ(testing::value_of(oauth::form_query_pairs(exchange->body), "code"), "good");
}

TEST_F(SignInTest, WaitsEndByCancelTimeOutOrRefusal) {
  // A browser that never comes back: the injected waiting time passes.
  SignInOptions idle;
  // Reports success without starting anything, so no callback can arrive and the sign-in ends by
  // time or by cancel.
  idle.opener = [](const std::string&) { return ok(); };
  idle.wait = 300ms;
  auto timed_out = chatgpt_sign_in(f_.places(), f_.settings, idle);
  ASSERT_FALSE(timed_out.ok());
  EXPECT_EQ(timed_out.error(), errors::kTimedOut);

  // Cancel while it waits (repeated: a cancel before the wait is not kept).
  idle.wait = 20s;
  // Shared by both threads: it keeps the cancelling loop running until the sign-in has returned.
  std::atomic<bool> done{false};
  std::thread canceller([&] {
    while (!done) {
      std::this_thread::sleep_for(50ms);
      chatgpt_sign_in_cancel();
    }
  });
  auto cancelled = chatgpt_sign_in(f_.places(), f_.settings, idle);
  // Must come before the join, since the loop ends only when it sees this flag.
  done = true;
  canceller.join();
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.error(), errors::kCancelled);

  // The user refused on the authorize page.
  f_.service.refuse_callback = true;
  auto refused = chatgpt_sign_in(f_.places(), f_.settings, browser_options());
  ASSERT_FALSE(refused.ok());
  // A refusal on the page arrives as error=access_denied and is reported with the same error as a
  // local cancel.
  EXPECT_EQ(refused.error(), errors::kCancelled);
  // Covers the timed-out and cancelled attempts above as well: none of the three reached the token
  // exchange.
  EXPECT_EQ(f_.service.token_calls.load(), 0);
  EXPECT_FALSE(stored().has_value());

  // A build without the settings offers no sign-in.
  ChatgptSettings off = f_.settings;
  // An empty API base is enough to switch the feature off, even with the client and the account
  // origin still set.
  off.api_base.clear();
  auto disabled = chatgpt_sign_in(f_.places(), off, browser_options());
  ASSERT_FALSE(disabled.ok());
  EXPECT_EQ(disabled.error(), errors::kNotEnabled);
  EXPECT_FALSE(chatgpt_status_read(f_.places(), off).available);
}

// Each case spoils one claim and leaves the other three right, so a refusal can be traced to that
// claim. The fake puts the claims into the token it returns, and the sign-in must then fail
// without writing a record.
TEST_F(SignInTest, IdentityTokensThatFailTheChecksStoreNothing) {
  const std::string origin = f_.settings.account_origin;
  struct Case {
    const char* what;
    std::function<Json(const std::string&)> claims;
    const char* error;
  };
  // Ten minutes ahead, in seconds as the exp claim is, while chatgpt_now_ms counts milliseconds.
  const int64_t later = chatgpt_now_ms() / 1000 + 600;
  const std::vector<Case> cases = {
      {"another audience",
       [&](const std::string& n) {
         return Json{{"aud", "other"}, {"exp", later}, {"nonce", n}, {"iss", origin}};
       },
       errors::kClaimsRefused},
      {"expired a second ago",
       [&](const std::string& n) {
         // The time is read when the token is built, not when the table is, so the token is one
         // second past its expiry however long the earlier cases took.
         return Json{{"aud", "client-1"}, {"exp", chatgpt_now_ms() / 1000 - 1}, {"nonce", n}, {"iss", origin}};
       },
       errors::kClaimsRefused},
      {"fractional exp",
       [&](const std::string& n) {
         // Still about ten minutes in the future, so it is the fraction that gets it refused and
         // not its age.
         return Json{{"aud", "client-1"}, {"exp", static_cast<double>(later) + 0.5}, {"nonce", n}, {"iss", origin}};
       },
       errors::kClaimsRefused},
      {"another nonce",
       [&](const std::string&) {
         // Ignores the nonce it is handed; the other cases pass it through.
         return Json{{"aud", "client-1"}, {"exp", later}, {"nonce", "x"}, {"iss", origin}};
       },
       errors::kClaimsRefused},
      {"another issuer",
       [&](const std::string& n) {
         return Json{{"aud", "client-1"}, {"exp", later}, {"nonce", n}, {"iss", "https://evil.test"}};
       },
       errors::kClaimsRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f_.service.claims = c.claims;
    auto result = chatgpt_sign_in(f_.places(), f_.settings, browser_options());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_FALSE(stored().has_value());
  }
  // An audience array that holds the client among others passes.
  f_.service.claims = [&](const std::string& n) {
    return Json{{"aud", Json::array({"x", "client-1"})}, {"exp", later}, {"nonce", n}, {"iss", origin}};
  };
  auto accepted = chatgpt_sign_in(f_.places(), f_.settings, browser_options());
  ASSERT_TRUE(accepted.ok()) << accepted.error();
  // These claims hold no email, which leaves the field empty and does not fail the sign-in.
  EXPECT_EQ(accepted->email, std::nullopt);

  EXPECT_FALSE(id_token_claims("no-dots").has_value());
  EXPECT_FALSE(id_token_claims("a.!!!.c").has_value());
  // A payload with none of the claims checked above still decodes, so this function reads the
  // claims and the checks on them are made elsewhere in the sign-in.
  EXPECT_TRUE(id_token_claims(make_id_token(Json{{"a", 1}})).has_value());
}

TEST_F(SignInTest, ReturnedClientIdentifiers) {
  // Dynamic client mode needs the registered client back from the callback.
  ChatgptSettings dynamic = f_.settings;
  // The blanks around the word are deliberate: the setting must still be recognised as the dynamic
  // mode, and the request below then carries dynamic_agent_client as its client.
  dynamic.client_id = " dynamic ";
  auto unregistered = chatgpt_sign_in(f_.places(), dynamic, browser_options());
  ASSERT_FALSE(unregistered.ok());
  EXPECT_EQ(unregistered.error(), errors::kNotRegistered);
  // The last request is still the authorize one, so the sign-in stopped before the token exchange
  // when the callback named no client.
  auto q = testing::query_of(f_.server->requests().back().target);
  EXPECT_EQ(testing::value_of(q, "client_id"), "dynamic_agent_client");
  EXPECT_EQ(testing::value_of(q, "agent_name_hint"), "Zarp Calendar");

  f_.service.callback_client = "client-1";
  // The fake's default claims name client-1 as the audience, which matches the client returned by
  // the callback. The record keeps that returned client and not the word from the settings.
  auto registered = chatgpt_sign_in(f_.places(), dynamic, browser_options());
  ASSERT_TRUE(registered.ok()) << registered.error();
  EXPECT_EQ(stored()->client_id, "client-1");

  // A configured client must come back unchanged.
  f_.service.callback_client = "client-2";
  // The settings say client-1 and the callback says client-2.
  auto unexpected = chatgpt_sign_in(f_.places(), f_.settings, browser_options());
  ASSERT_FALSE(unexpected.ok());
  EXPECT_EQ(unexpected.error(), errors::kUnexpectedClient);
}

TEST_F(SignInTest, HostIdentifierFileIsReusedWhenWellFormed) {
  const auto data = f_.root / "host";
  testing::fs::create_directories(data);
  std::ofstream(data / kHostIdFile) << "0F8FAD5B-D9CB-469F-A165-70867728950E\n";
  auto id = chatgpt_host_id(data);
  ASSERT_TRUE(id.ok());
  // The upper-case file content comes back in lower case, without its line end and with the prefix
  // added.
  EXPECT_EQ(*id, "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e");
  std::ofstream(data / kHostIdFile) << "0f8fad5b-d9cb-469f-a165-70867728950";  // 35 characters
  auto replaced = chatgpt_host_id(data);
  ASSERT_TRUE(replaced.ok());
  // One character too few makes the file malformed, so a new identifier is made and the short one
  // is not repaired.
  EXPECT_NE(*replaced, *id);
  EXPECT_EQ(replaced->size(), std::string("urn:uuid:").size() + 36);
  // The prefix is 9 characters long, and in the UUID 8 digits, a dash, 4 digits and a dash come
  // before the version digit, which puts it at index 14.
  EXPECT_EQ(replaced->at(9 + 14), '4');  // version 4
  EXPECT_EQ(chatgpt_host_id(std::nullopt).error(), errors::kNoHome);
}

// Expired by one millisecond, so a caller that wants a fresh login must refresh it. Its tokens
// differ from those the fake hands out, which lets a test tell a kept value from a new one.
ChatgptLogin expired_login() {
  return ChatgptLogin{"old-access", "refresh-0", chatgpt_now_ms() - 1, "client-1", "ada@example.test", true};
}

// Two threads ask for a fresh login at the same time, and the one that comes second has to take
// over the result of the first without a request of its own. The rest covers a refused refresh and
// damaged or sparse records.
TEST_F(SignInTest, ConcurrentCallersOfAnExpiredLoginMakeOneRefresh) {
  ASSERT_TRUE(credentials::credential_write(*f_.store, "zarp.test.app", kCredentialAccount,
                                            chatgpt_login_to_json(expired_login()))
                  .ok());
  std::vector<std::thread> callers;
  // Sized before the threads start, so that each writes its own element and the vector never grows
  // under them. The placeholder error would show up if a thread left its slot untouched.
  std::vector<Result<ChatgptLogin>> results(2, fail("not run"));
  for (int i = 0; i < 2; ++i)
    callers.emplace_back([&, i] { results[i] = chatgpt_fresh_login(f_.places(), f_.settings); });
  for (auto& t : callers) t.join();
  EXPECT_EQ(f_.service.refresh_calls.load(), 1);
  for (const auto& r : results) {
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->access, "access-2");
    EXPECT_EQ(r->refresh, "refresh-0");  // the answer had none: the earlier one stays
    EXPECT_TRUE(r->direct);              // the answer had no scope: the earlier flag stays
  }
  EXPECT_EQ(stored()->access, "access-2");

  // A refused refresh token: the record goes, and the caller must sign in.
  ASSERT_TRUE(credentials::credential_write(*f_.store, "zarp.test.app", kCredentialAccount,
                                            chatgpt_login_to_json(expired_login()))
                  .ok());
  f_.service.refresh_error = "invalid_grant";
  auto refused = chatgpt_fresh_login(f_.places(), f_.settings);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), errors::kLoginRequired);
  // Removing the record makes the next status read signed out and keeps the refused token from
  // being tried again.
  EXPECT_FALSE(stored().has_value());

  // A damaged record: the status reads it as signed out, the token provider
  // says so, and a record without `direct` counts as plan usage.
  ASSERT_TRUE(credentials::credential_write(*f_.store, "zarp.test.app", kCredentialAccount, "{not json").ok());
  EXPECT_FALSE(chatgpt_status_read(f_.places(), f_.settings).connected);
  EXPECT_EQ(chatgpt_fresh_login(f_.places(), f_.settings).error(), errors::kRecordCorrupt);
  ASSERT_TRUE(credentials::credential_write(*f_.store, "zarp.test.app", kCredentialAccount,
                                            R"({"access":"a","refresh":"r","expiresAt":1,"clientId":"c"})")
                  .ok());
  EXPECT_TRUE(chatgpt_status_read(f_.places(), f_.settings).plan_usage);
}

TEST_F(SignInTest, SignOutRemovesTheRecordWhateverTheRevocationSays) {
  auto nothing = chatgpt_sign_out(f_.places(), f_.settings);
  ASSERT_TRUE(nothing.ok());
  // With nothing stored the answer is true, and no request goes to the service.
  EXPECT_TRUE(*nothing);
  EXPECT_EQ(f_.service.revoke_calls.load(), 0);

  ASSERT_TRUE(credentials::credential_write(*f_.store, "zarp.test.app", kCredentialAccount,
                                            chatgpt_login_to_json(expired_login()))
                  .ok());
  f_.service.revoke_status = 503;
  const auto start = std::chrono::steady_clock::now();
  auto unavailable = chatgpt_sign_out(f_.places(), f_.settings);
  ASSERT_TRUE(unavailable.ok());
  // The call succeeds because the local record is gone; the false inside it says that the service
  // did not confirm the revocation.
  EXPECT_FALSE(*unavailable);
  EXPECT_EQ(f_.service.revoke_calls.load(), 3);
  // Three attempts are made, and the pauses between them add up to at least 1.5 s.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1500ms);
  EXPECT_FALSE(stored().has_value());
  auto revoke = f_.server->requests().back();
  auto form = oauth::form_query_pairs(revoke.body);
  // The refresh token is the one sent for revocation, not the access token.
  EXPECT_EQ(testing::value_of(form, "token"), "refresh-0");
  EXPECT_EQ(testing::value_of(form, "token_type_hint"), "refresh_token");
}

TEST_F(SignInTest, CatalogueListsVisibleModelsAndRebuildsTheCapabilityCache) {
  // Valid for another 600,000 ms, or ten minutes, so the list is fetched with this very token and
  // no refresh comes first.
  ASSERT_TRUE(credentials::credential_write(*f_.store, "zarp.test.app", kCredentialAccount,
                                            chatgpt_login_to_json(ChatgptLogin{"tok", "r", chatgpt_now_ms() + 600'000,
                                                                               "client-1", std::nullopt, true}))
                  .ok());
  // The lower-case "list" is what makes a model visible, so "b" with "List" is dropped. The slug
  // "a" comes twice: the list keeps the first entry, whose name falls back to the slug, while the
  // capabilities come from the later one.
  f_.service.models_body = R"({"models":[
    {"slug":"a","visibility":"list","supported_reasoning_levels":[{"effort":"low"}],"default_reasoning_level":"high"},
    {"slug":"b","visibility":"List"},
    {"slug":"a","visibility":"list","display_name":"A!","supported_reasoning_levels":[{"effort":"low"},{"effort":"high"}],
     "default_reasoning_level":"high","service_tiers":[{"id":1},{"id":"priority"}]}]})";
  auto models = chatgpt_models_fetch(f_.places(), f_.settings);
  ASSERT_TRUE(models.ok()) << models.error();
  EXPECT_EQ(chatgpt_models_to_json(*models), R"([{"id":"a","name":"a"}])");
  EXPECT_EQ(f_.server->requests().back().header("Authorization"), "Bearer tok");
  auto caps = chatgpt_model_caps("a");
  ASSERT_TRUE(caps.has_value());
  // Both efforts come from the second "a" entry; the first offers "low" alone. The tier with the
  // number 1 as its id is passed over, and "priority" sets the last flag.
  EXPECT_EQ(*caps, (ChatgptModelCaps{{"low", "high"}, "high", true}));
  EXPECT_FALSE(chatgpt_model_caps("b").has_value());
  auto options = chatgpt_model_options(f_.places(), f_.settings, "a");
  ASSERT_EQ(options.size(), 3u);
  EXPECT_EQ(options[1].id, "effort");
  EXPECT_EQ(options[2].id, "fast");

  // Not JSON: refused, the cache kept; 401: login required, the record kept.
  f_.service.models_body = "<html>";
  auto broken = chatgpt_models_fetch(f_.places(), f_.settings);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), errors::kNoModelList);
  // The entry from the earlier successful fetch survives, so a bad answer does not take the
  // model's options away.
  EXPECT_TRUE(chatgpt_model_caps("a").has_value());
  f_.service.models_status = 401;
  // The body is still "<html>", so the 401 is acted on before the body is parsed; otherwise the
  // error would be the one above.
  auto unauthorised = chatgpt_models_fetch(f_.places(), f_.settings);
  ASSERT_FALSE(unauthorised.ok());
  EXPECT_EQ(unauthorised.error(), errors::kLoginRequired);
  // Unlike a refused refresh token, a 401 from the model list leaves the saved login in place.
  EXPECT_TRUE(stored().has_value());
}

}  // namespace
}  // namespace zarp::agent::chatgpt
