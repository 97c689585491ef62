/*
 * Drives the task location requests from request to answer, first over hand-made place services
 * and then over the service built by linux_place_service. The first group plays the native side
 * itself: HeldPlaces keeps replies back so that deadlines, the limit on outstanding requests and
 * late answers can be provoked, while answering() replies at once from a detached thread. The
 * second group feeds the Linux service from a local HTTP geocoder and a substitute position
 * source, and compares the resulting JSON or failure text. Requests block the calling thread until
 * an answer or the deadline, so a test that must act meanwhile issues them from threads of its
 * own. The table of pending requests is shared by the whole process, which is why the first test
 * checks that it ends empty.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "fake_http_server.h"
#include "zarp/task_location/location_commands.h"

namespace zarp::task_location {
namespace {

using namespace std::chrono_literals;

// A place service whose requests wait until the test answers them.
struct HeldPlaces {
  // Guards both vectors below, because requests and cancels arrive on the waiting threads while
  // the test reads them. The lambdas made by service() capture this object's address, so it must
  // outlive every PlaceService it hands out.
  std::mutex mutex;
  std::vector<std::pair<uint64_t, ReplyFunction>> held;
  std::vector<uint64_t> cancelled;
  PlaceService service() {
    PlaceService s;
    auto hold = [this](uint64_t id, ReplyFunction reply) {
      std::lock_guard lock(mutex);
      held.emplace_back(id, reply);
    };
    s.current = hold;
    s.snapshot = [hold](uint64_t id, double, double, ReplyFunction reply) { hold(id, reply); };
    s.reverse = s.snapshot;
    // True unless the name begins with "refuse": rfind with start position 0 can match only at the
    // very beginning. A test picks the failing path through the name alone.
    s.open = [](double, double, const std::string& name) { return name.rfind("refuse", 0) != 0; };
    // Records the identifier but leaves the entry in held, so a test can still send an answer for
    // a request that has already been given up.
    s.cancel = [this](uint64_t id) {
      std::lock_guard lock(mutex);
      cancelled.push_back(id);
    };
    return s;
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return held.size();
  }
  // Needs at least one held request, since back() on an empty vector is undefined. The pair is
  // copied out and the lock released before the reply runs, so the code behind the reply may call
  // into this object without deadlocking.
  void answer_last(const std::string& json) {
    std::pair<uint64_t, ReplyFunction> last;
    {
      std::lock_guard lock(mutex);
      last = held.back();
    }
    last.second(last.first, json.c_str());
  }
};

// Runs posted work immediately on the calling thread and reports success, so a request has reached
// the service by the time post returns. The cancel member is left unset; a test that wants to
// observe cancels assigns it.
PlaceDispatch inline_dispatch(std::chrono::milliseconds deadline) {
  PlaceDispatch d;
  d.post = [](std::function<void()> fn) {
    fn();
    return true;
  };
  d.deadline = deadline;
  return d;
}

// Answers each request from another thread, as the native side would.
PlaceService answering(std::string json) {
  PlaceService s;
  auto reply_later = [json](uint64_t id, ReplyFunction reply) {
    // Captures by value: the detached thread owns its copy of the text, which therefore stays
    // valid after the service and the lambda are gone. The pointer handed to the reply is good
    // only until that call returns.
    std::thread([=] { reply(id, json.c_str()); }).detach();
  };
  s.current = reply_later;
  s.snapshot = [reply_later](uint64_t id, double, double, ReplyFunction reply) { reply_later(id, reply); };
  s.reverse = s.snapshot;
  s.cancel = [](uint64_t) {};
  return s;
}

TEST(PlaceRequests, AtMostEightOutstandingAndEveryEndLeavesTheTable) {
  HeldPlaces places;
  PlaceService service = places.service();
  PlaceDispatch dispatch = inline_dispatch(1500ms);
  dispatch.cancel = service.cancel;
  // Each waiting thread blocks in its own request until the 1500 ms deadline. The ninth request
  // has to be made while all eight are still pending, hence the wait on count() before it.
  std::vector<std::thread> waiting;
  std::atomic<int> timed_out{0};
  for (int i = 0; i < 8; ++i)
    waiting.emplace_back([&] {
      if (weather_location_current(service, dispatch).error() == "MapKit location request timed out") ++timed_out;
    });
  while (places.count() < 8) std::this_thread::sleep_for(5ms);
  // Refused because the table is full; it does not reach the service, so held stays at eight
  // entries, yet it uses up an identifier.
  EXPECT_EQ(task_location_reverse(service, dispatch, 1, 2).error(), "Too many pending location searches");
  for (auto& t : waiting) t.join();
  EXPECT_EQ(timed_out, 8);
  EXPECT_EQ(pending_location_requests(), 0u);
  EXPECT_EQ(places.cancelled.size(), 8u) << "a cancel is posted for every request that was in the table";

  // Identifiers go up by one per request, the refused one included.
  uint64_t lowest = places.held[0].first, highest = lowest;
  // The threads reach the service in no fixed order, so held is not sorted by identifier and the
  // extremes have to be searched for.
  for (std::size_t i = 0; i < 8; ++i) {
    lowest = std::min(lowest, places.held[i].first);
    highest = std::max(highest, places.held[i].first);
  }
  EXPECT_EQ(highest - lowest, 7u);
  // The ninth call that gets through, now that the table is empty again. It runs on its own thread
  // because it blocks until answer_last replies below, which must happen within the same 1500 ms
  // deadline.
  std::thread late([&] { EXPECT_TRUE(task_location_reverse(service, dispatch, 1, 2).ok()); });
  while (places.count() < 9) std::this_thread::sleep_for(5ms);
  // With identifiers 1 to 8 for the first batch, the refused request took 9 and this one gets 10,
  // which is highest + 2.
  EXPECT_EQ(places.held[8].first, highest + 2);
  // An answer for an expired request finds no entry and is dropped.
  places.held[0].second(places.held[0].first, R"({"location":{"name":"x","address":"","latitude":0,"longitude":0}})");
  places.answer_last(R"({"location":{"name":"Park","address":"A","latitude":1,"longitude":2},"resolved":true})");
  late.join();
  EXPECT_EQ(pending_location_requests(), 0u);
}

TEST(PlaceRequests, AnswersAndTheirReadings) {
  const PlaceDispatch dispatch = inline_dispatch(5s);
  struct Case {
    std::string answer;
    std::string outcome;  // JSON of the result or the failure text
  };
  // The locality is trimmed and wins over the name; one made up solely of white space, here the
  // ideographic space U+3000, falls back to the name. An error string is passed on word for word,
  // while malformed answers give the parser's own texts. The last case is an ordinary literal, not
  // a raw one, so that it holds a real 0xFF byte.
  const Case weather[] = {
      {R"({"location":{"name":"Home","address":"a","latitude":1.5,"longitude":2,"locality":"  Berlin "}})",
       R"({"name":"Berlin","latitude":1.5,"longitude":2.0})"},
      {R"({"location":{"name":"Home","address":"a","latitude":1.5,"longitude":2,"locality":"\u3000"}})",
       R"({"name":"Home","latitude":1.5,"longitude":2.0})"},
      {R"({"error":"Location permission denied. Enable location access in System Settings or search for an address."})",
       "Location permission denied. Enable location access in System Settings or search for an address."},
      {R"({"location":{"name":"Home","address":"a","latitude":91,"longitude":2}})", "Invalid task location"},
      {R"({"other":1})", "invalid type: null, expected struct TaskLocation"},
      {"not json", "expected ident at line 1 column 2"},
      {"{\"location\":\"\xff\"}", "stream did not contain valid UTF-8"},
  };
  for (const Case& c : weather) {
    Result<Json> r = weather_location_current(answering(c.answer), dispatch);
    EXPECT_EQ(r.ok() ? dump_json(*r) : r.error(), c.outcome) << c.answer;
  }
  const TaskLocation park{"Park", "", 52.5, 13.4};
  EXPECT_EQ(task_location_snapshot(answering(R"({"image":"data:image/png;base64,AAAA"})"), dispatch, park).value(),
            "data:image/png;base64,AAAA");
  // The error member is a number, not a text, so it cannot be passed on and the general failure is
  // reported instead.
  EXPECT_EQ(task_location_snapshot(answering(R"({"error":5})"), dispatch, park).error(),
            "Invalid MapKit snapshot response");
  // Just past the pole, to show that the limit is exact; the next check shows that -90 and 180
  // themselves are accepted.
  EXPECT_EQ(task_location_reverse(answering("{}"), dispatch, 90.000001, 0).error(), "Invalid coordinates");
  // The result has a fixed member order whatever the order of the answer, writes whole numbers as
  // doubles and drops "resolved".
  EXPECT_EQ(dump_json(task_location_reverse(answering(R"({"location":{"address":"A","name":"N","latitude":-90,
                                                           "longitude":180},"resolved":false})"),
                                            dispatch, -90, 180)
                          .value()),
            R"({"name":"N","address":"A","latitude":-90.0,"longitude":180.0})");
}

TEST(PlaceRequests, PlaceValidationAndOpening) {
  HeldPlaces places;
  const PlaceService service = places.service();
  const PlaceDispatch dispatch = inline_dispatch(1s);
  // The largest accepted name and both coordinate limits at once: 2048 bytes pass and 2049 fail,
  // whereas an address of 100000 bytes is still fine.
  EXPECT_TRUE(validate_task_location({std::string(2048, 'n'), std::string(100000, 'a'), 90, -180}).ok());
  EXPECT_FALSE(validate_task_location({std::string(2049, 'n'), "", 0, 0}).ok());
  // The explicit length matters: built from the bare literal, the string would stop at the NUL and
  // be the valid name "a".
  EXPECT_FALSE(validate_task_location({std::string("a\0b", 3), "", 0, 0}).ok());
  // NaN compares false with every bound, so a check that merely looks for values outside the range
  // would let it through.
  EXPECT_FALSE(validate_task_location({"n", "", std::nan(""), 0}).ok());
  EXPECT_TRUE(task_location_open(service, dispatch, {"Cafe", "", 1, 2})->is_null());
  EXPECT_EQ(task_location_open(service, dispatch, {"refuse", "", 1, 2}).error(), "Could not open Apple Maps");
  // The held service would agree to open "x", so this failure comes from the validation ahead of
  // it.
  EXPECT_EQ(task_location_open(service, dispatch, {"x", "", 1, 200}).error(), "Invalid task location");
  EXPECT_EQ(read_task_location(parse_json(R"({"name":"n","address":"a","latitude":1})").value()).error(),
            "missing field `longitude`");
}

// A geocoding service on 127.0.0.1 that answers every request with `body`.
struct FakeGeocoder {
  // Members are built in this order and destroyed in reverse. The server comes last so that its
  // handler, which uses the mutex and the body, cannot run before they exist or after they are
  // gone.
  std::mutex mutex;
  std::string body = "[]";
  net::testing::FakeHttpServer server{[this](const net::testing::FakeRequest&) {
    std::lock_guard lock(mutex);
    return net::testing::FakeResponse{200, {{"Content-Type", "application/json"}}, body};
  }};
  void answer(std::string text) {
    std::lock_guard lock(mutex);
    body = std::move(text);
  }
};

// Replies of a geocoding service that do not have the shape it documents
// (values of other types, elements that are not places) are passed over or
// read as unnamed, and every request is still answered.
TEST(LinuxPlaceService, HostileGeocodingAnswersArePassedOver) {
  FakeGeocoder geocoder;
  auto position = std::make_shared<places::FakePositionSource>();
  const PlaceService service =
      linux_place_service(position, geocoder.server.url(""), [](const std::string&) { return true; });
  const PlaceDispatch dispatch = inline_dispatch(10s);
  struct Case {
    std::string reply;
    std::string search;   // the results of a search
    std::string reverse;  // the place at 1, 2
    std::string weather;  // the current place at 1, 2, named by its town
  };
  // What a place without a usable name looks like: its coordinate with five decimals serves as
  // both name and address. The weather form below has no address member.
  const std::string unnamed =
      R"({"name":"1.00000, 2.00000","address":"1.00000, 2.00000","latitude":1.0,"longitude":2.0})";
  const std::string unnamed_weather = R"({"name":"1.00000, 2.00000","latitude":1.0,"longitude":2.0})";
  // One reply serves three questions. A search wants an array and yields nothing for an object; a
  // reverse lookup wants an object and falls back to the coordinate for an array. A null name
  // counts as absent, so the name is the display name up to its first comma, but a name, display
  // name or latitude of a wrong type discards the whole place. Address parts are more lenient: a
  // null city and a numeric town are skipped and the village "Dorf" is used.
  const Case cases[] = {
      {"[1]", "[]", unnamed, unnamed_weather},
      {R"([null,"x",[],true,["Mitte, Berlin",null,"1","2"]])", "[]", unnamed, unnamed_weather},
      {R"(["Mitte, Berlin"])", "[]", unnamed, unnamed_weather},
      {R"({"display_name":"x","name":null})", "[]", R"({"name":"x","address":"x","latitude":1.0,"longitude":2.0})",
       R"({"name":"x","latitude":1.0,"longitude":2.0})"},
      {R"({"display_name":null,"name":"N"})", "[]", unnamed, unnamed_weather},
      {R"({"display_name":7})", "[]", unnamed, unnamed_weather},
      {R"({"display_name":"Mitte, Berlin","name":["N"]})", "[]", unnamed, unnamed_weather},
      {R"({"display_name":"Mitte, Berlin","address":{"city":null,"town":5,"village":"Dorf"}})", "[]",
       R"({"name":"Mitte","address":"Mitte, Dorf","latitude":1.0,"longitude":2.0})",
       R"({"name":"Dorf","latitude":1.0,"longitude":2.0})"},
      {R"({"display_name":"Mitte, Berlin","address":"Berlin"})", "[]",
       R"({"name":"Mitte","address":"Mitte","latitude":1.0,"longitude":2.0})",
       R"({"name":"Mitte","latitude":1.0,"longitude":2.0})"},
      {R"({"display_name":"x","lat":{"deg":1},"lon":"2"})", "[]", unnamed, unnamed_weather},
      // Only the elements that are places, with a coordinate that is one.
      {R"([1,{"display_name":"Cafe, Town","name":null,"lat":"52.5","lon":"13.25"},{"display_name":"x","name":null},
          {"display_name":"Far","lat":"91","lon":"0"},{"display_name":"Odd","lat":"1e","lon":"0"},
          {"display_name":"Num","name":"","lat":-3,"lon":4.5},{"display_name":"Nil","lat":null,"lon":"1"}])",
       R"([{"name":"Cafe","address":"Cafe, Town","latitude":52.5,"longitude":13.25},)"
       R"({"name":"Num","address":"Num","latitude":-3.0,"longitude":4.5}])",
       unnamed, unnamed_weather},
      {"not json", "[]", unnamed, unnamed_weather},
  };
  for (const Case& c : cases) {
    geocoder.answer(c.reply);
    Result<Json> found = task_location_search(service, dispatch, "cafe");
    EXPECT_EQ(found.ok() ? dump_json(*found) : found.error(), c.search) << c.reply;
    Result<Json> reversed = task_location_reverse(service, dispatch, 1, 2);
    EXPECT_EQ(reversed.ok() ? dump_json(*reversed) : reversed.error(), c.reverse) << c.reply;
    // Set afresh before each call; the weather request takes its coordinate from here and then
    // asks the geocoder for the name.
    position->next = places::Position{1, 2, 30, 0};
    Result<Json> here = weather_location_current(service, dispatch);
    EXPECT_EQ(here.ok() ? dump_json(*here) : here.error(), c.weather) << c.reply;
  }
  // Eleven places answer the first ten.
  Json many = Json::array();
  // All eleven are valid and share one coordinate, so the count of ten below comes from the limit,
  // and places at the same spot are not merged.
  for (int i = 0; i < 11; ++i) many.push_back({{"display_name", "P" + std::to_string(i)}, {"lat", "1"}, {"lon", "1"}});
  geocoder.answer(dump_json(many));
  EXPECT_EQ(task_location_search(service, dispatch, "cafe")->size(), 10u);
}

TEST(LinuxPlaceService, CurrentPlaceFromThePositionSource) {
  auto position = std::make_shared<places::FakePositionSource>();
  const PlaceService service = linux_place_service(position, "", [](const std::string&) { return true; });
  const PlaceDispatch dispatch = inline_dispatch(5s);
  position->next = places::Position{52.52, 13.405, 30, 0};
  EXPECT_EQ(dump_json(weather_location_current(service, dispatch).value()),
            R"({"name":"52.52000, 13.40500","latitude":52.52,"longitude":13.405})");
  // The source can yield a failure in place of a position, and its text must reach the caller
  // unchanged.
  position->next = Failure{std::string(places::errors::kDenied)};
  EXPECT_EQ(weather_location_current(service, dispatch).error(), places::errors::kDenied);
  EXPECT_EQ(task_location_snapshot(service, dispatch, {"n", "", 1, 2}).error(), "Could not render MapKit preview");
  const Json reversed = task_location_reverse(service, dispatch, 1, 2).value();
  EXPECT_EQ(reversed["address"], "1.00000, 2.00000");
}

// The address line of a place found at a coordinate: name, town, region and
// country, each once; the search keeps the service's display name.
TEST(LinuxPlaceService, TheAddressLineNamesEachPartOnce) {
  FakeGeocoder geocoder;
  auto position = std::make_shared<places::FakePositionSource>();
  const PlaceService service =
      linux_place_service(position, geocoder.server.url(""), [](const std::string&) { return true; });
  const PlaceDispatch dispatch = inline_dispatch(10s);
  struct Case {
    std::string reply;
    std::string address;
  };
  // In the first case name, city and state are all "Berlin" and appear once. In the second the
  // town stands in for the city, and the street from the display name is left out. In the third
  // there is no town, so the line goes straight from name to region.
  const Case cases[] = {
      {R"({"display_name":"Berlin, Deutschland","name":"Berlin",)"
       R"("address":{"city":"Berlin","state":"Berlin","country":"Deutschland"}})",
       "Berlin, Deutschland"},
      {R"({"display_name":"Cafe Kranzler, Kurfuerstendamm 18, Berlin","name":"Cafe Kranzler",)"
       R"("address":{"town":"Berlin","state":"Berlin","country":"Deutschland"}})",
       "Cafe Kranzler, Berlin, Deutschland"},
      {R"({"display_name":"Gipfel","name":"Gipfel","address":{"state":"Tirol","country":"Österreich"}})",
       "Gipfel, Tirol, Österreich"},
  };
  for (const Case& c : cases) {
    geocoder.answer(c.reply);
    EXPECT_EQ(task_location_reverse(service, dispatch, 1, 2).value()["address"], c.address) << c.reply;
  }
  // The address parts include a country, but the expected search result does not: it shows the
  // display name as received.
  geocoder.answer(R"([{"display_name":"Cafe Kranzler, Berlin","name":"Cafe Kranzler","lat":"52.5","lon":"13.3",)"
                  R"("address":{"city":"Berlin","country":"Deutschland"}}])");
  EXPECT_EQ(task_location_search(service, dispatch, "cafe").value()[0]["address"], "Cafe Kranzler, Berlin");
}

// "open" hands the desktop's opener a geo: address labelled with the name.
TEST(LinuxPlaceService, OpenHandsTheOpenerAGeoAddress) {
  // The opener lambda holds a reference to this vector, so it is declared before the service and
  // outlives it.
  std::vector<std::string> opened;
  const PlaceService service =
      linux_place_service(std::make_shared<places::FakePositionSource>(), "", [&opened](const std::string& url) {
        opened.push_back(url);
        return true;
      });
  EXPECT_TRUE(service.open(31.2304, 121.4737, "Café & Bar (Nord)"));
  EXPECT_TRUE(service.open(-33.5, -70.25, ""));
  // Coordinates have six decimals and appear twice, as the position and as the query. Parentheses
  // delimit the label, so those inside the name are escaped as %28 and %29, and "é" becomes its
  // two UTF-8 bytes. An empty name yields no label at all.
  EXPECT_EQ(opened, (std::vector<std::string>{
                        "geo:31.230400,121.473700?q=31.230400,121.473700(Caf%C3%A9%20%26%20Bar%20%28Nord%29)",
                        "geo:-33.500000,-70.250000?q=-33.500000,-70.250000"}));
}

// A position source that holds the fix until the test lets it go.
class HeldPosition final : public places::PositionSource {
 public:
  Result<places::Position> current_position(std::chrono::milliseconds) override {
    std::unique_lock lock(mutex_);
    // Counted under the lock and announced before blocking, so wait_for_request() returns whether
    // it is called before or after the request arrives. Both directions share one condition
    // variable, which is why notify_all is used: each waiter checks its own predicate.
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    return places::Position{1, 2, 10, 0};
  }
  bool authorized() override { return true; }
  void wait_for_request() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_ > 0; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    // Stays true from here on, so later requests get their position without waiting.
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool released_ = false;
};

// The reply is a plain function without captures, so what it receives has to be kept at namespace
// scope. Nothing clears the list; another test using it would find the identifiers left here.
std::mutex replies_mutex;
std::vector<uint64_t> replies;
void record_reply(uint64_t id, const char*) {
  std::lock_guard lock(replies_mutex);
  replies.push_back(id);
}
std::vector<uint64_t> replies_so_far() {
  std::lock_guard lock(replies_mutex);
  return replies;
}

// A cancelled request gets no answer when its work ends; the next one does.
TEST(LinuxPlaceService, ACancelledRequestIsNeverAnswered) {
  auto position = std::make_shared<HeldPosition>();
  const PlaceService service = linux_place_service(position, "", [](const std::string&) { return true; });
  service.current(7, &record_reply);
  // Makes sure request 7 is already inside the position source, so that the cancel meets work in
  // progress and not work that has yet to start.
  position->wait_for_request();
  service.cancel(7);
  service.cancel(99);  // never asked: ignored
  // Has to come before the wait for request 8, whose position would otherwise be held back as
  // well.
  position->release();
  service.current(8, &record_reply);
  // Polls for up to 500 × 10 ms, about 5 s, and stops at the first answer. If none comes, the
  // comparison below fails instead of the test hanging.
  for (int i = 0; i < 500 && replies_so_far().empty(); ++i) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(200ms);  // time for a late answer to 7
  // The braces make a list with the single element 8, not eight zeros. Equality also requires that
  // request 8 was answered exactly once.
  EXPECT_EQ(replies_so_far(), std::vector<uint64_t>{8});
}

}  // namespace
}  // namespace zarp::task_location
