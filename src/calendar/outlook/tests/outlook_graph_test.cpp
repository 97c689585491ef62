// Single Graph requests, paging and the calendar list against the fake Graph.
#include "zarp/calendar/outlook/outlook_graph.h"
#include "outlook_fixture.h"
#include "zarp/calendar/outlook/graph_address.h"
#include "zarp/calendar/outlook/graph_event.h"
#include "zarp/calendar/outlook/graph_settings.h"

namespace zarp::calendar::outlook {
namespace {

using testing::FakeRequest;
using testing::FakeResponse;
using testing::json_reply;

const std::string kBase(kGraphBaseUrl);

class OutlookGraphTest : public testing::OutlookFixture {
 protected:
  // Every Graph request answered by `answer`.
  void answer_all(std::function<FakeResponse(const FakeRequest&)> answer) {
    auto guard = graph_->lock();
    // The optional always holds a value, so the fake's own handling, its token and header checks
    // included, is never reached. A later call replaces the earlier answer.
    graph_->data().intercept = [answer](const FakeRequest& r) -> std::optional<FakeResponse> { return answer(r); };
  }
};

TEST_F(OutlookGraphTest, HeadersBodyAndTheReplyWithItsEtag) {
  auto me = outlook_graph_request("at-1", "GET", kBase + "/me?$select=id,mail,userPrincipalName");
  ASSERT_TRUE(me.ok()) << me.error();
  // Two separate checks: ok() says that the request worked, the inner optional that there is an
  // object. A missing event passes the first and not the second.
  ASSERT_TRUE(*me);
  EXPECT_EQ((**me)["mail"], "me@example.com");
  auto sent = graph_->graph_requests("/v1.0/me");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "/v1.0/me?$select=id,mail,userPrincipalName");
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer at-1");
  EXPECT_EQ(sent[0].header("Prefer"), "outlook.timezone=\"UTC\", IdType=\"ImmutableId\"");
  // Without an etag and a body, neither header may be sent.
  EXPECT_FALSE(sent[0].header("If-Match"));
  EXPECT_FALSE(sent[0].header("Content-Type"));

  answer_all([](const FakeRequest&) { return json_reply(200, R"({"id":"e","@odata.etag":"W/\"7\""})"); });
  auto patched = outlook_graph_request("at-1", "PATCH", kBase + "/me/events/e",
                                       parse_json(R"({"subject": "新标题", "n": 1.0})").value(), "W/\"6\"");
  ASSERT_TRUE(patched.ok()) << patched.error();
  // The etag is repeated under the plain key "etag", and the original key stays in place.
  EXPECT_EQ(dump_json(**patched), R"({"id":"e","@odata.etag":"W/\"7\"","etag":"W/\"7\""})");
  const FakeRequest last = graph_->requests().back();
  EXPECT_EQ(last.method, "PATCH");
  EXPECT_EQ(last.header("If-Match"), "W/\"6\"");
  EXPECT_EQ(last.header("Content-Type"), "application/json");
  // The body goes out compact, with its keys in their order, the text as plain UTF-8 and 1.0 not
  // shortened to 1.
  EXPECT_EQ(last.body, R"({"subject":"新标题","n":1.0})");
}

// The same status can mean different things: 404 is an absent result for GET but an error for
// PATCH and DELETE. A 429 without Retry-After names 60 seconds, and a Retry-After that is a date
// goes into the message as it stands. A 200 must hold JSON, so an empty body is an error there,
// while an empty 204 is an absent result.
TEST_F(OutlookGraphTest, StatusesAndBodies) {
  struct Case {
    const char* method;
    int status;
    std::vector<std::pair<std::string, std::string>> headers;
    const char* body;
    std::optional<std::string> error;  // nothing: an absent result
  } cases[] = {
      {"GET", 404, {}, "{}", std::nullopt},
      {"DELETE", 204, {}, "", std::nullopt},
      {"PATCH", 404, {}, "{}", "Outlook 请求失败（404），请刷新后重试"},
      {"DELETE", 404, {}, "{}", "Outlook 请求失败（404），请刷新后重试"},
      {"GET", 401, {}, "{}", errors::kGraphUnauthorized},
      {"GET", 403, {}, "{}", errors::kGraphForbidden},
      {"PATCH", 412, {}, "{}", errors::kGraphConflict},
      {"GET", 429, {{"Retry-After", "120"}}, "{}", "Outlook 请求过于频繁，请在 120 秒后重试"},
      {"GET", 429, {}, "{}", "Outlook 请求过于频繁，请在 60 秒后重试"},
      {"GET",
       429,
       {{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}},
       "{}",
       "Outlook 请求过于频繁，请在 Wed, 21 Oct 2026 07:28:00 GMT 秒后重试"},
      {"GET", 503, {}, "{}", "Outlook 请求失败（503），请刷新后重试"},
      {"GET", 200, {}, "<html>", errors::kGraphInvalidData},
      {"GET", 200, {}, "", errors::kGraphInvalidData},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.status));
    answer_all([&c](const FakeRequest&) {
      FakeResponse r = json_reply(c.status, c.body);
      for (const auto& h : c.headers) r.headers.push_back(h);
      return r;
    });
    auto got = outlook_graph_request("at-1", c.method, kBase + "/me/events/x");
    if (c.error) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error(), *c.error);
    } else {
      ASSERT_TRUE(got.ok()) << got.error();
      EXPECT_FALSE(*got);
    }
  }

  answer_all([](const FakeRequest&) {
    FakeResponse r;
    r.cut = true;
    return r;
  });
  // A broken transfer has an error of its own, apart from a reply that arrived but could not be
  // read.
  EXPECT_EQ(outlook_graph_request("at-1", "GET", kBase + "/me").error(), errors::kGraphUnreachable);
}

TEST_F(OutlookGraphTest, AddressesOutsideTheUsersGraphAreNeverRequested) {
  // One address for each part that is checked: a foreign host, the right host with a path outside
  // "/me", and the right address over plain http. The empty request list at the end shows that
  // they were refused before the bearer token was sent anywhere.
  for (const std::string& url : {std::string("https://evil.example/v1.0/me"), kBase + "/users/other",
                                 std::string("http://graph.microsoft.com/v1.0/me")}) {
    EXPECT_EQ(outlook_graph_request("at-1", "GET", url).error(), calendar::errors::kOutlookUntrustedUrl) << url;
  }
  // Text that does not parse as an address gets a different error from an address that is refused.
  EXPECT_EQ(outlook_graph_request("at-1", "GET", "not an address").error(), calendar::errors::kOutlookBadUrl);
  EXPECT_TRUE(graph_->requests().empty());
}

TEST_F(OutlookGraphTest, PagesFollowTheNextLink) {
  {
    auto guard = graph_->lock();
    for (int i = 0; i < 5; ++i)
      graph_->data().calendars.push_back(testing::graph_calendar("c" + std::to_string(i), "C" + std::to_string(i)));
    // Item 3 is on the second page, so this also shows that etags are copied for items of later
    // pages.
    graph_->data().calendars[3]["@odata.etag"] = "W/\"3\"";
    // Five calendars at two a page make pages of 2, 2 and 1, hence three requests with $skip
    // absent, 2 and 4.
    graph_->data().page_size = 2;
  }
  auto items = outlook_get_all_pages(kBase + "/me/calendars", "at-1");
  ASSERT_TRUE(items.ok()) << items.error();
  ASSERT_EQ(items->size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ((*items)[i]["id"], "c" + std::to_string(i));
  EXPECT_EQ((*items)[3]["etag"], "W/\"3\"");
  auto sent = graph_->graph_requests("/v1.0/me/calendars");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].target, "/v1.0/me/calendars?$skip=2");
  EXPECT_EQ(sent[2].target, "/v1.0/me/calendars?$skip=4");
}

TEST_F(OutlookGraphTest, PagingThatDoesNotEnd) {
  // A next link back to an earlier page.
  answer_all([](const FakeRequest& r) {
    // Page 1 points to page 2 and page 2 back to page 1. The repeated address is noticed before it
    // is requested again, so two requests are made.
    const std::string next = r.target.find("page=2") == std::string::npos ? "?page=2" : "?page=1";
    return json_reply(200, R"({"value":[{"id":"x"}],"@odata.nextLink":")" + kBase + "/me/calendars" + next + R"("})");
  });
  EXPECT_EQ(outlook_get_all_pages(kBase + "/me/calendars?page=1", "at-1").error(), errors::kPagingUnfinished);
  EXPECT_EQ(graph_->requests().size(), 2u);

  // Always another page: the one past the limit (1000 in use) is not requested.
  answer_all([](const FakeRequest& r) {
    // Reads the number after "page=" and adds one, so no address ever repeats and only the page
    // limit can stop the paging.
    const std::string n = std::to_string(std::stoi(r.target.substr(r.target.find("page=") + 5)) + 1);
    return json_reply(200, R"({"value":[],"@odata.nextLink":")" + kBase + "/me/calendars?page=" + n + R"("})");
  });
  EXPECT_EQ(outlook_get_all_pages(kBase + "/me/calendars?page=1", "at-1", 5).error(), errors::kPagingUnfinished);
  // The fake's list keeps growing over the whole test: two requests from the first part, then
  // pages 1 to 5. Page 6 is never asked for.
  EXPECT_EQ(graph_->requests().size(), 2u + 5u);
}

// A list must be complete or fail. A 404, an absent result for a single GET, is an error here, as
// is a "value" that is no array. In the last case the first page is fine, but its next link leads
// to a foreign host, so the whole call fails.
TEST_F(OutlookGraphTest, PagesThatAreNotACollection) {
  struct Case {
    int status;
    const char* body;
    std::string error;
  } cases[] = {
      {404, "{}", errors::kIncompleteList},
      {200, R"({"value":{}})", errors::kIncompleteList},
      {200, R"([1,2])", errors::kIncompleteList},
      {200, R"({"value":[],"@odata.nextLink":"https://evil.example/v1.0/me/calendars"})",
       std::string(calendar::errors::kOutlookUntrustedUrl)},
  };
  for (const auto& c : cases) {
    answer_all([&c](const FakeRequest&) { return json_reply(c.status, c.body); });
    EXPECT_EQ(outlook_get_all_pages(kBase + "/me/calendars", "at-1").error(), c.error) << c.body;
  }
}

TEST_F(OutlookGraphTest, CalendarListMapsEveryCalendar) {
  {
    auto guard = graph_->lock();
    // The third calendar has no name and an empty color, so it must get the title "Outlook" and
    // the color "#0078d4".
    graph_->data().calendars = {testing::graph_calendar("work", "Work", true, true),
                                testing::graph_calendar("team", "Team", false),
                                Json{{"id", "bare"}, {"hexColor", ""}, {"canEdit", true}}};
  }
  OutlookCredential c = valid_credential();
  auto calendars = outlook_list_calendars(c);
  ASSERT_TRUE(calendars.ok()) << calendars.error();
  ASSERT_EQ(calendars->size(), 3u);
  EXPECT_EQ((*calendars)[0], (RemoteCalendar{"work", "Work", "#112233", testing::kAccount, std::nullopt, true, true}));
  EXPECT_FALSE((*calendars)[1].writable);
  EXPECT_EQ((*calendars)[2].title, "Outlook");
  EXPECT_EQ((*calendars)[2].color, "#0078d4");
  EXPECT_TRUE((*calendars)[2].writable);

  // The fake's data is unchanged, so this shows that a calendar is writable only if both its
  // canEdit and the granted scope allow it.
  c.scope = "openid Calendars.Read";
  auto read_only = outlook_list_calendars(c);
  ASSERT_TRUE(read_only.ok());
  for (const auto& calendar : *read_only) EXPECT_FALSE(calendar.writable) << calendar.id;

  {
    auto guard = graph_->lock();
    // One calendar without an id fails the whole list; it is not skipped.
    graph_->data().calendars.push_back(Json{{"name", "no id"}});
  }
  EXPECT_EQ(outlook_list_calendars(c).error(), calendar::errors::kCalendarMissingId);
}

}  // namespace
}  // namespace zarp::calendar::outlook
