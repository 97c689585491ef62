// The generic CalDAV provider against a local HTTPS fake: what every request
// answer turns into (status, redirects, reply size and encoding), and a
// reconnect or second connect while the provider talks to the server.
#include <gtest/gtest.h>

#include "fake_http_server.h"
#include "provider_test_env.h"
#include "zarp/calendar/caldav/caldav_replies.h"
#include "zarp/calendar/generic_caldav/caldav_connection.h"
#include "zarp/calendar/generic_caldav/caldav_provider.h"
#include "zarp/calendar/generic_caldav/caldav_request.h"
#include "zarp/calendar/provider/auth_locks.h"

namespace zarp::calendar {
namespace {

using net::testing::FakeHttpServer;
using net::testing::FakeRequest;
using net::testing::FakeResponse;
using testing::answer;

// Puts the provider in front of a scripted HTTPS server and checks what comes out of each answer.
// A fixture test installs a handler that picks a reply by request target, calls the provider, and
// then looks at the returned error, the requests the server received or the stored connection.
// Handlers also change the stored connection or the authorization generation in the middle of a
// call, which places a second user action at an exact point of the first. The last test reads
// connection records from text and needs no server.
constexpr const char* kWindowStart = "2026-03-01T00:00:00Z";
constexpr const char* kWindowEnd = "2026-03-08T00:00:00Z";
// A well-formed reply with no entries: with status 207 it means a calendar without events, not a
// failure.
constexpr const char* kEmptyMultistatus = "<d:multistatus xmlns:d=\"DAV:\"/>";

// The hrefs are paths without a host, while the tests ask for calendars by full address, so the
// provider has to resolve them against the server. Both entries carry the calendar resource type
// that marks them as calendars.
std::string calendar_list() {
  auto calendar = [](const std::string& href, const std::string& name) {
    return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop><d:displayname>" + name +
           "</d:displayname><d:resourcetype><d:collection/><c:calendar/></d:resourcetype></d:prop>"
           "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
  };
  return "<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">" + calendar("/home/a/", "A") +
         calendar("/home/b/", "B") + "</d:multistatus>";
}

// The discovery reply of the server address: the calendar home "/home/".
std::string home_set() {
  return "<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:response><d:href>/</d:href>"
         "<d:propstat><d:prop><c:calendar-home-set><d:href>/home/</d:href></c:calendar-home-set></d:prop>"
         "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>";
}

class CaldavFake : public ::testing::Test {
 protected:
  void SetUp() override { env.use_transport(certs.ca_file.string()); }

  // Builds the record that a finished connect would store. Tests pass it on or store it directly
  // and so skip discovery; another user name gives a different account on the same server.
  CaldavConnection connection(const std::string& user = "alice") const {
    return {server.url("/"), user, "pw", server.url("/home/"), false};
  }
  std::string label() const { return "alice @ " + server.url("/"); }

  // The order of these members matters: the certificates are written below the folder of env, and
  // the server takes a pointer to the certificates. Members are built from top to bottom and
  // destroyed in reverse, so each outlives what uses it.
  testing::ProviderTestEnv env;
  net::testing::TestCertificates certs = net::testing::make_test_certificates(env.db.folder.path / "tls");
  // Until a test sets its own handler, each request is answered with 404.
  FakeHttpServer server{[](const FakeRequest&) { return answer(404); }, &certs};
};

TEST_F(CaldavFake, EveryAnswerOfTheServerHasItsText) {
  // Exactly the largest size allowed. It is not XML, yet "/exact" succeeds, so caldav_request
  // leaves parsing to its callers; one more byte in "/over" is refused.
  const std::string exact(kCaldavMaxReplyBytes, 'a');
  server.set_handler([&](const FakeRequest& r) -> FakeResponse {
    if (r.target == "/status500") return answer(500, "trouble");
    if (r.target == "/forbidden") return answer(403);
    // The body is fine and the status is a success, but a PROPFIND must be answered with 207, so
    // this counts as invalid calendar data.
    if (r.target == "/plain200") return answer(200, kEmptyMultistatus);
    if (r.target == "/see-other") return answer(303, "", {{"Location", "/final"}});
    if (r.target == "/final") return answer(207, kEmptyMultistatus);
    if (r.target == "/no-target") return answer(302);
    // Names another host than the fake server, so the redirect must be refused and not followed.
    if (r.target == "/elsewhere") return answer(302, "", {{"Location", "https://127.0.0.2/x"}});
    if (r.target == "/loop") return answer(307, "", {{"Location", "/loop"}});
    if (r.target == "/exact") return answer(207, exact);
    if (r.target == "/over") return answer(207, exact + "a");
    // The last byte is not valid UTF-8 on its own, so the reply is refused despite its correct
    // status.
    if (r.target == "/latin1") return answer(207, "caf\xe9");
    // Announces 100 bytes but sends 14. The headers arrive and the body ends early, which is
    // reported as a read failure.
    if (r.target == "/cut-body") return answer(207, "<d:multistatus", {{"Content-Length", "100"}});
    // Reached by "/cut", the one path without a line above. It is reported as a failed connection,
    // unlike the reply that breaks off in its body.
    FakeResponse cut;
    cut.cut = true;
    return cut;
  });
  struct Case {
    std::string path;
    std::string error;  // empty: the request succeeds
  } cases[] = {
      {"/status500", "CalDAV 请求失败（HTTP 500）"},
      {"/forbidden", "CalDAV 登录失败，请检查用户名、密码和读取权限"},
      {"/plain200", "CalDAV 服务器没有返回有效的日历数据"},
      {"/see-other", ""},
      {"/no-target", "CalDAV 重定向没有目标"},
      {"/elsewhere", std::string(errors::kCaldavOtherServer)},
      {"/loop", "CalDAV 重定向次数过多"},
      {"/exact", ""},
      {"/over", "CalDAV 响应过大，请缩小日历范围"},
      {"/latin1", "CalDAV 服务器没有返回有效的日历数据"},
      {"/cut-body", "无法读取 CalDAV 响应"},
      {"/cut", "无法连接 CalDAV，请检查服务器地址和网络"},
  };
  for (const Case& c : cases) {
    // Each case sends the same method, depth and body, so the differences in outcome come from the
    // server's answer alone.
    Result<std::string> reply = caldav_request(connection(), c.path, "PROPFIND", 1, "<x/>");
    if (c.error.empty()) {
      EXPECT_TRUE(reply.ok()) << c.path << ": " << reply.error();
    } else {
      // error() is read just for a failed reply; an unexpected success shows up as an empty text
      // that differs from the expected one.
      EXPECT_EQ(reply.ok() ? "" : reply.error(), c.error) << c.path;
    }
  }

  size_t loops = 0;
  // The comparison adds 1 for a match and 0 otherwise.
  for (const FakeRequest& r : server.requests()) loops += r.target == "/loop";
  EXPECT_EQ(loops, 5u);  // the first request and four redirects

  // The four headers in their order; a 303 sends the same request again.
  std::vector<FakeRequest> requests = server.requests();
  // Points into the copy above, which therefore has to stay alive and unchanged through the checks
  // below.
  const FakeRequest* final_request = nullptr;
  for (const FakeRequest& r : requests)
    if (r.target == "/final") final_request = &r;
  ASSERT_NE(final_request, nullptr);
  EXPECT_EQ(final_request->method, "PROPFIND");
  EXPECT_EQ(final_request->body, "<x/>");
  std::vector<std::string> ours;
  // Keeps the headers the provider sets, in the order received, and passes over others that the
  // HTTP client adds by itself.
  for (const auto& [name, value] : final_request->headers)
    if (name == "Authorization" || name == "User-Agent" || name == "Depth" || name == "Content-Type")
      ours.push_back(name + ": " + value);
  EXPECT_EQ(ours, (std::vector<std::string>{"Authorization: Basic YWxpY2U6cHc=", "User-Agent: ZarpCalendar/CalDAV",
                                            "Depth: 1", "Content-Type: application/xml; charset=utf-8"}));
}

TEST_F(CaldavFake, ReconnectToAnotherUserDuringTheFetchFailsTheFetch) {
  env.store("caldav", caldav_connection_to_json(connection()));
  server.set_handler([&](const FakeRequest& r) -> FakeResponse {
    if (r.method == "PROPFIND" && r.target == "/home/") return answer(207, calendar_list());
    // The user connects another account while the first calendar is read.
    if (r.target == "/home/a/") env.store("caldav", caldav_connection_to_json(connection("bob")));
    // The calendar being read still gets a valid empty answer, so the change of account is the
    // sole reason to fail.
    return answer(207, kEmptyMultistatus);
  });
  // The label matched when the call began. Since the account changed on the way, the whole call
  // fails and returns no partial result for the first calendar.
  EXPECT_EQ(
      caldav_events_window(kWindowStart, kWindowEnd, {server.url("/home/a/"), server.url("/home/b/")}, label()).error(),
      "日历账号已切换，请重新同步后重试");
}

// Calendar ids come back from the front end; only a calendar the server
// listed is ever addressed, so a dot or relative id never becomes a path.
TEST_F(CaldavFake, DotAndRelativeCalendarIdsNeverReachTheServer) {
  env.store("caldav", caldav_connection_to_json(connection()));
  server.set_handler([&](const FakeRequest& r) -> FakeResponse {
    if (r.method == "PROPFIND" && r.target == "/home/") return answer(207, calendar_list());
    return answer(207, kEmptyMultistatus);
  });
  // The last id is the very path the server lists, but ids are compared as full addresses, so it
  // is as unknown as the dots.
  const std::vector<std::string> ids = {".", "..", "a", "a/", "../home/a/", "/home/a/"};
  auto result = caldav_events_window(kWindowStart, kWindowEnd, ids, label());
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->failures.size(), ids.size());
  for (const CalendarWindowFailure& f : result->failures) EXPECT_EQ(f.error, "CalDAV 日历已不存在或没有读取权限");
  // The calendar listing is the one target requested; no id was turned into an address.
  for (const FakeRequest& r : server.requests()) EXPECT_EQ(r.target, "/home/");
}

TEST_F(CaldavFake, AConnectOvertakenByAnotherStoresNothing) {
  server.set_handler([&](const FakeRequest& r) -> FakeResponse {
    if (r.method == "PROPFIND" && r.target == "/") return answer(207, home_set());
    if (r.method == "PROPFIND" && r.target == "/home/") {
      // Another connect of this provider starts while this one lists.
      EXPECT_TRUE(bump_calendar_auth_generation(caldav_auth_lock()).ok());
      return answer(207, calendar_list());
    }
    return answer(404);
  });
  EXPECT_EQ(caldav_connect_flow(server.url("/"), "alice", "pw").error(), "日历授权已变化，请刷新连接后重试。");
  EXPECT_EQ(env.stored("caldav"), "");

  // Without the other connect the same discovery stores the connection.
  server.set_handler([&](const FakeRequest& r) -> FakeResponse {
    // The listing has to be matched first, since each other request gets the discovery reply.
    if (r.method == "PROPFIND" && r.target == "/home/") return answer(207, calendar_list());
    return answer(207, home_set());
  });
  auto connected = caldav_connect_flow(server.url("/"), "alice", "pw");
  ASSERT_TRUE(connected.ok()) << connected.error();
  EXPECT_EQ(connected->calendars.size(), 2u);
  // The server named the home as the path "/home/"; the record holds it as a full address.
  EXPECT_EQ(caldav_connection_from_json(env.stored("caldav"))->home, server.url("/home/"));
}

TEST(CaldavConnectionRecord, RefusesAMemberGivenTwiceAndIgnoresOthers) {
  // Has no braces, so a case can put more members before or after it.
  const std::string members = R"("server":"s","username":"u","password":"p","home":"h","direct":true)";
  struct Case {
    std::string text;
    std::string outcome;  // the home read, or the failure
  } cases[] = {
      {"{" + members + "}", "h"},
      {R"({"extra":[],"extra":{"a":1,"a":2},)" + members + "}", "h"},
      {"{" + members + R"(,"home":"g"})", "duplicate field `home` at line 1 column 75"},
      {"{" + members + R"(,"direct":false})", "duplicate field `direct` at line 1 column 77"},
      {R"(["s","u","p","h",true])", "h"},
      {R"(["s","u","p","h"])", "invalid length 4, expected struct Secret with 5 elements"},
      {R"(["s","u","p","h",true,1])", "invalid length 6, expected struct Secret with 5 elements"},
      {R"(["s","u","p",1,true])", "invalid type: integer `1`, expected a string"},
      {R"("s")", "invalid type: string \"s\", expected struct Secret"},
  };
  for (const auto& c : cases) {
    auto read = caldav_connection_from_json(c.text);
    // One column holds both outcomes: the home if the record was read, otherwise the exact text of
    // the error.
    EXPECT_EQ(read.ok() ? read->home : read.error(), c.outcome) << c.text;
  }
}

}  // namespace
}  // namespace zarp::calendar
