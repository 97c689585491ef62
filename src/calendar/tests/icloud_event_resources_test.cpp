// Single iCloud event resources against a scripted HTTPS fake of an iCloud
// host: only a 2xx answer is a resource, redirects are followed only inside
// the calendar, the UID index is built in slices of 100 and kept under the
// collection tag, and a failed build is not repeated for 30 seconds.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <tuple>

#include "fake_http_server.h"
#include "provider_test_env.h"
#include "zarp/calendar/caldav/icloud_replies.h"
#include "zarp/calendar/icloud/icloud_event_resources.h"
#include "zarp/calendar/icloud/icloud_memos.h"
#include "zarp/calendar/icloud/icloud_provider.h"
#include "zarp/calendar/icloud/icloud_request.h"

namespace zarp::calendar {
namespace {

using net::testing::FakeHttpServer;
using net::testing::FakeRequest;
using net::testing::FakeResponse;
using testing::answer;

constexpr const char* kCalendar = "https://p01-caldav.icloud.com/123/calendars/home/";
const credentials::ICloudLogin kLogin{"me@icloud.com", "abcdefghijklmnop", "https://p01-caldav.icloud.com/123/"};

// Only the UID varies, since the UID decides whether a resource is the one being looked for.
std::string ics(const std::string& uid) {
  return "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:" + uid +
         "\r\nDTSTART:20260302T090000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// A resource needs an ETag as well as a body: a 200 answer without one is refused as having no
// version.
FakeResponse resource(const std::string& uid, const std::string& etag = "\"e1\"") {
  return answer(200, ics(uid), {{"ETag", etag}});
}

// DAV: is the default namespace, so the helpers below can write response, href and prop without a
// prefix.
std::string multistatus(const std::string& body) {
  return "<?xml version=\"1.0\"?><multistatus xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\" "
         "xmlns:CS=\"http://calendarserver.org/ns/\">" +
         body + "</multistatus>";
}

std::string ok_response(const std::string& href, const std::string& props) {
  return "<response><href>" + href + "</href><propstat><prop>" + props +
         "</prop><status>HTTP/1.1 200 OK</status></propstat></response>";
}

class IcloudResources : public ::testing::Test {
 protected:
  void SetUp() override {
    env.use_transport(certs.ca_file.string(), {server.connect_to("p01-caldav.icloud.com")});
    // The kept indexes and remembered failures outlive a fixture. Without this an index or a
    // failure from an earlier test could answer for this one and change the request counts.
    icloud_forget_write_indexes();
  }
  // Counts the requests since the start of the test, not since the last set_handler, so expected
  // numbers add up over the phases of a test. An empty depth matches requests with any Depth
  // header or none.
  size_t count(const std::string& method, const std::string& depth = "") {
    size_t n = 0;
    for (const FakeRequest& r : server.requests())
      n += r.method == method && (depth.empty() || r.header("Depth") == depth);
    return n;
  }
  // A calendar of `members` resources named m<i>.ics holding UIDs u<i>; the
  // collection answers the tag `ctag` (none when empty).
  void serve_calendar(int members, std::string ctag, std::set<int> unanswered = {}) {
    // The captures are copies because the handler goes on answering after serve_calendar has
    // returned.
    server.set_handler([members, ctag, unanswered](const FakeRequest& r) -> FakeResponse {
      const std::string base = "/123/calendars/home/";
      if (r.method == "GET") {
        if (r.target.starts_with(base + "m")) {
          // Skips the "m" and drops ".ics": 1 + 4 characters, hence the 5. For m12.ics that leaves
          // 7 - 5 = 2 characters, "12".
          const std::string n = r.target.substr(base.size() + 1, r.target.size() - base.size() - 5);
          return resource("u" + n);
        }
        // Names made from a UID, such as u3.ics, are not served. The direct try therefore misses,
        // and the search has to go through the index.
        return answer(404);
      }
      if (r.method == "PROPFIND" && r.header("Depth") == "0")
        return answer(207, multistatus(ok_response(base, ctag.empty() ? "" : "<CS:getctag>" + ctag + "</CS:getctag>")));
      if (r.method == "PROPFIND") {
        // The listing begins with the collection itself, as a Depth 1 answer does, so the index
        // code has to leave it out of the members.
        std::string body = ok_response(base, "<resourcetype><collection/></resourcetype>");
        for (int i = 0; i < members; ++i)
          body += ok_response(base + "m" + std::to_string(i) + ".ics", "<getetag>x</getetag>");
        return answer(207, multistatus(body));
      }
      if (r.method == "REPORT") {
        std::string body;
        size_t at = 0;
        // Walks the hrefs the client asked for and answers just those, so a slice gets only its
        // own members. The 8 is the length of the opening tag.
        while ((at = r.body.find("<d:href>", at)) != std::string::npos) {
          const size_t end = r.body.find("</d:href>", at);
          const std::string href = r.body.substr(at + 8, end - at - 8);
          at = end;
          // std::stoi stops at the dot, so the rest of "12.ics" needs no trimming.
          const int n = std::stoi(href.substr(base.size() + 1));
          // The member is left out of an otherwise good answer, which is how a test gets an index
          // with a gap.
          if (unanswered.count(n)) continue;
          body += ok_response(href, "<C:calendar-data>" + ics("u" + std::to_string(n)) + "</C:calendar-data>");
        }
        return answer(207, multistatus(body));
      }
      return answer(405);
    });
  }

  // The order is needed: certs uses env's folder and server points at certs, so both must exist
  // before the server starts and outlive it.
  testing::ProviderTestEnv env;
  net::testing::TestCertificates certs =
      net::testing::make_test_certificates(env.db.folder.path / "tls", {"p01-caldav.icloud.com"});
  FakeHttpServer server{[](const FakeRequest&) { return answer(404); }, &certs};
};

TEST_F(IcloudResources, OnlyATwoHundredAnswerIsAResource) {
  const std::string url = std::string(kCalendar) + "a.ics";
  struct Case {
    FakeResponse reply;
    std::optional<std::string> error;  // none: a resource, or null for a missing one
    bool null = false;
  };
  // A 404 or 410 means the event is gone and gives a JSON null, not an error. The 304 and 302
  // answers carry an ETag on purpose: having a version must not make them a resource. The spaces
  // around "down" are trimmed in the message.
  const Case cases[] = {
      {resource("a"), std::nullopt},
      {answer(404), std::nullopt, true},
      {answer(410), std::nullopt, true},
      {answer(304, "", {{"ETag", "\"e1\""}}), std::string("iCloud 日程读取失败（HTTP 304）")},
      {answer(302, "redirected", {{"ETag", "\"e1\""}, {"Location", "/elsewhere"}}),
       std::string("iCloud 日程读取失败（HTTP 302）")},
      {answer(200, ics("a")), std::string(errors::kIcloudNoEventVersion)},
      {answer(401), std::string(errors::kIcloudLoginRefused)},
      {answer(500, " down "), std::string("iCloud 没有返回日历（HTTP 500）：down")},
  };
  for (const Case& c : cases) {
    server.set_handler([&](const FakeRequest&) { return c.reply; });
    Result<Json> read = icloud_get_event_resource(kLogin, url);
    if (c.error) {
      ASSERT_FALSE(read.ok()) << *c.error;
      EXPECT_EQ(read.error(), *c.error);
    } else {
      ASSERT_TRUE(read.ok()) << read.error();
      EXPECT_EQ(read->is_null(), c.null);
      if (!c.null) {
        EXPECT_EQ((*read)["etag"], "\"e1\"");
      }
    }
  }
  // The host is outside iCloud, so the URL itself is refused with an error of its own.
  EXPECT_EQ(icloud_get_event_resource(kLogin, "https://evil.example.com/a.ics").error(), errors::kIcloudBadEventUrl);
}

TEST_F(IcloudResources, RedirectsAreFollowedOnlyInsideTheCalendar) {
  // The name tried first is the UID with ".ics" added, and "@" is percent-encoded in it as %40.
  const std::string named = std::string(kCalendar) + "x%40zarp-calendar.ics";
  server.set_handler([](const FakeRequest& r) {
    if (r.target.ends_with("x%40zarp-calendar.ics")) return answer(301, "", {{"Location", "moved.ics"}});
    if (r.target.ends_with("moved.ics")) return resource("x@zarp-calendar");
    return answer(404);
  });
  Result<std::optional<IcloudEventResource>> found = icloud_locate_event(kLogin, kCalendar, "x@zarp-calendar", false);
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_TRUE(*found);
  // The href is where the resource was found after the redirect, resolved from the relative
  // "moved.ics", and not the name first asked for.
  EXPECT_EQ((*found)->href, std::string(kCalendar) + "moved.ics");

  // Three reasons to stop: 303 is not followed even to a place inside the calendar, a 302 leads
  // into another calendar, and a 307 comes without a Location.
  for (const auto& [status, location, error] :
       {std::tuple{303L, std::string("moved.ics"), std::string("iCloud 日程读取失败（HTTP 303）")},
        std::tuple{302L, std::string("/123/calendars/other/moved.ics"), std::string(errors::kIcloudOtherCalendar)},
        std::tuple{307L, std::string(""), std::string(errors::kIcloudRedirectWithoutTarget)}}) {
    server.set_handler([status, location](const FakeRequest& r) {
      if (r.target.ends_with("x%40zarp-calendar.ics"))
        return location.empty() ? answer(static_cast<int>(status))
                                : answer(static_cast<int>(status), "", {{"Location", location}});
      // The target would answer with the right UID, so a followed redirect would look like
      // success. The request count below also shows that the target was not contacted.
      return resource("x@zarp-calendar");
    });
    const size_t before = server.requests().size();
    Result<std::optional<IcloudEventResource>> refused =
        icloud_locate_event(kLogin, kCalendar, "x@zarp-calendar", false);
    ASSERT_FALSE(refused.ok()) << status;
    EXPECT_EQ(refused.error(), error);
    EXPECT_EQ(server.requests().size(), before + 1) << "the redirect's target was requested";
  }
}

TEST_F(IcloudResources, ANameHeldByAnotherUidRefusesACreate) {
  // The name for "mine" exists but holds another event's UID. Writing there would overwrite that
  // event, so the search ends in an error and does not report the event as absent.
  server.set_handler([](const FakeRequest& r) { return r.method == "GET" ? resource("someone-else") : answer(405); });
  Result<std::optional<IcloudEventResource>> taken = icloud_locate_event(kLogin, kCalendar, "mine", false);
  EXPECT_EQ(taken.error(), errors::kIcloudNameTaken);
}

TEST_F(IcloudResources, TheIndexIsBuiltInSlicesOfAHundredAndKeptUnderTheTag) {
  // 250 members in slices of 100 take three REPORT requests, of 100, 100 and 50. The UID searched
  // for, u249, belongs to the last member and so lies in the third slice.
  serve_calendar(250, "ctag-1");
  Result<std::optional<IcloudEventResource>> found = icloud_locate_event(kLogin, kCalendar, "u249", true);
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->href, std::string(kCalendar) + "m249.ics");
  EXPECT_EQ(count("REPORT"), 3u);
  EXPECT_EQ(count("PROPFIND", "1"), 1u);

  // Under the same tag the next search uses the kept index.
  Result<std::optional<IcloudEventResource>> again = icloud_locate_event(kLogin, kCalendar, "u3", true);
  ASSERT_TRUE(again.ok() && again->has_value());
  EXPECT_EQ(count("REPORT"), 3u);
  EXPECT_EQ(count("PROPFIND", "1"), 1u);
  // The index is complete, so a UID it lacks is known to be absent: an empty result and not an
  // error.
  EXPECT_FALSE(*icloud_locate_event(kLogin, kCalendar, "nobody", true));

  // Without a tag nothing is kept: every search builds the index again.
  serve_calendar(5, "");
  ASSERT_TRUE(icloud_locate_event(kLogin, kCalendar, "u1", true).ok());
  ASSERT_TRUE(icloud_locate_event(kLogin, kCalendar, "u2", true).ok());
  // One listing from the tagged phase plus one for each of the two searches without a tag.
  EXPECT_EQ(count("PROPFIND", "1"), 3u);
}

TEST_F(IcloudResources, AnIncompleteIndexAnswersOnlyForTheUidsItHolds) {
  // Member 2 is listed but its data never arrives, so the index holds u0, u1 and u3.
  serve_calendar(4, "ctag-2", {2});
  EXPECT_TRUE(icloud_locate_event(kLogin, kCalendar, "u1", true).value().has_value());
  // The UID could belong to the member that went unanswered. Reporting it as absent could lead to
  // a second copy of the event, so the search fails.
  Result<std::optional<IcloudEventResource>> unknown = icloud_locate_event(kLogin, kCalendar, "nobody", true);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), errors::kIcloudIndexIncomplete);
}

TEST_F(IcloudResources, AFailedBuildIsNotRepeatedForThirtySeconds) {
  serve_calendar(2, "ctag-3");
  // The tag request succeeds and only the listing fails, so the failure falls inside the index
  // build and not before it.
  server.set_handler([](const FakeRequest& r) {
    if (r.method == "PROPFIND" && r.header("Depth") == "0")
      return answer(207, multistatus(ok_response("/123/calendars/home/", "<CS:getctag>t</CS:getctag>")));
    if (r.method == "PROPFIND") return answer(503);
    return answer(404);
  });
  Result<std::optional<IcloudEventResource>> first = icloud_locate_event(kLogin, kCalendar, "u1", true);
  ASSERT_FALSE(first.ok());
  const size_t after_first = server.requests().size();
  Result<std::optional<IcloudEventResource>> second = icloud_locate_event(kLogin, kCalendar, "u1", true);
  ASSERT_FALSE(second.ok());
  // The remembered failure is returned with its first message, so the caller sees the same cause
  // although no new listing was tried.
  EXPECT_EQ(second.error(), first.error());
  // The direct try and the tag request only; no listing.
  EXPECT_EQ(server.requests().size(), after_first + 2);
  icloud_forget_write_indexes();  // a new login forgets the failure
  (void)icloud_locate_event(kLogin, kCalendar, "u1", true);
  // One listing from the first search and one after the failure was forgotten; the search in
  // between made none.
  EXPECT_EQ(count("PROPFIND", "1"), 2u);
}

}  // namespace
}  // namespace zarp::calendar
