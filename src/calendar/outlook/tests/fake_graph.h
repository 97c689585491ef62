// A local stand-in for Microsoft Graph v1.0 and the Microsoft identity
// platform's token endpoint, answering the requests the Outlook provider
// sends in the forms it sends them: the token endpoint's form posts, "/me",
// the paged calendar list, calendarView windows paged with
// "@odata.nextLink", series masters with "$select=recurrence". Requests
// without the accepted bearer token get 401, requests without the Prefer
// header of times in UTC and immutable ids get 400. Events can be created,
// read by id or by one of the program's markers, changed (If-Match answered
// with 412) and deleted, and a series master's stored occurrences listed
// through its instances.
//
// One HTTPS server plays both hosts; the real host names reach it through
// connect-to entries and a test CA (OutlookFixture), so the provider's
// https, host and port checks stay real.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fake_http_server.h"
#include "zarp/base/json.h"
#include "zarp/oauth/query_params.h"

namespace zarp::calendar::outlook::testing {

using net::testing::FakeRequest;
using net::testing::FakeResponse;

FakeResponse json_reply(int status, std::string body);

using net::testing::host_of;

// A timed Graph event in UTC ("2026-01-05T09:00:00"), optionally an
// occurrence of a series.
Json graph_event(const std::string& id, const std::string& start, const std::string& end,
                 const std::string& series = "");
// {"id", "name", "canEdit", "isDefaultCalendar", "hexColor"}.
Json graph_calendar(const std::string& id, const std::string& name, bool can_edit = true, bool primary = false);

class FakeGraph {
 public:
  explicit FakeGraph(const net::testing::TestCertificates& certs);

  // What Graph holds. Change under lock() while requests may run.
  struct Data {
    std::string accepted_token = "at-1";
    Json me = Json::parse(R"({"id":"u1","mail":"me@example.com","userPrincipalName":"me@contoso.com"})");
    std::vector<Json> calendars;
    std::map<std::string, std::vector<Json>> events;  // calendar id -> events
    std::map<std::string, Json> series;               // series id -> its "recurrence" (absent: 404)
    std::size_t page_size = 100;                      // items per page of every collection
    // The token endpoint's answer; it also makes the new access token the
    // accepted one when the reply holds one.
    std::function<FakeResponse(const FakeRequest&)> token_reply;
    // Runs first for every request; an answer replaces the fake's own.
    std::function<std::optional<FakeResponse>(const FakeRequest&)> intercept;
    int created = 0;   // ids handed out by creates
    int versions = 1;  // etags handed out by updates
  };
  std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mutex_); }
  Data& data() { return data_; }  // under lock()

  std::string connect_to_graph() const;
  std::string connect_to_login() const;
  std::vector<FakeRequest> requests() const;
  std::vector<FakeRequest> token_requests() const;
  std::vector<FakeRequest> graph_requests(const std::string& path_prefix) const;

 private:
  FakeResponse handle(const FakeRequest& request);
  FakeResponse graph(const FakeRequest& request);
  FakeResponse event_request(const FakeRequest& request, std::vector<Json>& events,
                             const std::vector<std::string>& segments, const oauth::QueryPairs& pairs);

  std::mutex mutex_;
  Data data_;
  std::unique_ptr<net::testing::FakeHttpServer> server_;
};

}  // namespace zarp::calendar::outlook::testing
