// A small Google Calendar API v3 of our own for the write tests and the
// standalone fake (testing/fake_google_server.cpp): calendars, event windows
// (singleEvents, occurrences expanded), events with version tags (If-Match answered with 412), merge-patch updates,
// deletes that leave the id answering 410, recurring series expanded into
// instances (ids "<series>_<UTC start>"), overrides and cancelled
// occurrences. Every request is counted; a test can intercept the next
// requests that match, answering with a failure, a cut connection or a stall,
// before or after the fake applied them.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fake_http_server.h"
#include "zarp/base/json.h"

namespace zarp::calendar::google::testing {

using net::testing::FakeRequest;
using net::testing::FakeResponse;

class FakeGoogleCalendar {
 public:
  FakeResponse operator()(const FakeRequest& request);

  void add_calendar(const std::string& id, bool writable = true);
  // The account's own calendar, listed with "primary": its id is the account's address.
  void set_primary(const std::string& id);
  // Stores the event as given (its "id" required), with a fresh etag.
  Json put(const std::string& calendar, Json event);
  // The event as a GET of its id answers, or none (404 or 410).
  std::optional<Json> get(const std::string& calendar, const std::string& id);
  // The live occurrences of a series in order.
  std::vector<Json> instances(const std::string& calendar, const std::string& series_id);
  // Changes one stored event as someone else would (new etag).
  void edit(const std::string& calendar, const std::string& id, const Json& patch);

  struct Intercept {
    std::function<bool(const FakeRequest&)> matches;
    FakeResponse answer;
    bool apply_first = false;  // the fake applies the request, then answers with `answer`
    int times = 1;
  };
  void intercept(Intercept intercept);
  // Called with every request before it is handled.
  void on_request(std::function<void(const FakeRequest&)> hook);

  // Requests that change something (POST, PATCH, PUT, DELETE) seen so far.
  std::vector<FakeRequest> writes() const;
  size_t count(const std::string& method) const;

 private:
  struct Stored {
    Json event;
    bool deleted = false;
  };
  FakeResponse handle(const FakeRequest& request);
  FakeResponse event_get(const std::string& calendar, const std::string& id);
  FakeResponse instances_get(const std::string& calendar, const std::string& series, const std::string& query);
  FakeResponse events_list(const std::string& calendar, const std::string& query);
  FakeResponse event_write(const FakeRequest& request, const std::string& calendar, const std::string& id);
  FakeResponse event_create(const FakeRequest& request, const std::string& calendar);
  std::optional<Json> lookup(const std::string& calendar, const std::string& id, bool& deleted);
  std::vector<Json> expand(const std::string& calendar, const Json& series, int limit);
  std::string next_etag();

  mutable std::mutex mutex_;
  std::map<std::string, bool> calendars_;
  std::optional<std::string> primary_;
  std::map<std::string, std::map<std::string, Stored>> events_;
  std::vector<Intercept> intercepts_;
  std::function<void(const FakeRequest&)> hook_;
  std::vector<FakeRequest> seen_;
  int etag_ = 0;
  int generated_ = 0;
};

}  // namespace zarp::calendar::google::testing
