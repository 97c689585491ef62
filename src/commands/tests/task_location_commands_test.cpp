// The place commands of the front end's place picker through the dispatcher:
// availability, access, the current place and search, over a place service
// the test controls and over the Linux service with a fake position source.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "command_harness.h"
#include "zarp/commands/task_location_commands.h"
#include "zarp/places/position_source.h"
#include "zarp/task_location/place_service.h"

namespace zarp::dispatch::testing {
namespace {

using namespace std::chrono_literals;
namespace tl = task_location;

constexpr const char* kInvalidQuery = "Location query must contain 2–256 characters";

// Holds every request until the test answers it, and notes what reached it.
struct HeldPlaces {
  // Guards the three lists below, since requests arrive from several threads while the test reads
  // and answers them.
  std::mutex mutex;
  // In order of arrival, and entries are not taken out when answered, so an index keeps meaning
  // the same request for the whole test.
  std::vector<std::pair<uint64_t, tl::ReplyFunction>> held;
  std::vector<std::string> queries;
  std::vector<uint64_t> cancelled;

  // The functions capture this object, so it must outlive the service and whatever still uses a
  // copy of it.
  tl::PlaceService service() {
    tl::PlaceService s;
    s.available = true;
    s.authorized = [] { return true; };
    s.current = [this](uint64_t id, tl::ReplyFunction reply) { hold(id, reply); };
    s.search = [this](uint64_t id, std::string query, tl::ReplyFunction reply) {
      {
        // The lock ends with this block because hold takes the same mutex, which is not recursive:
        // calling it with the lock held would deadlock.
        std::lock_guard lock(mutex);
        queries.push_back(query);
      }
      hold(id, reply);
    };
    s.cancel = [this](uint64_t id) {
      std::lock_guard lock(mutex);
      cancelled.push_back(id);
    };
    return s;
  }
  void hold(uint64_t id, tl::ReplyFunction reply) {
    std::lock_guard lock(mutex);
    held.emplace_back(id, reply);
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return held.size();
  }
  // Copies the request out under the lock and replies without it, so that whatever the reply sets
  // off may use this object again. An index not yet held throws from at, so callers wait for the
  // count first.
  void answer(std::size_t index, const std::string& json) {
    std::pair<uint64_t, tl::ReplyFunction> request;
    {
      std::lock_guard lock(mutex);
      request = held.at(index);
    }
    request.second(request.first, json.c_str());
  }
};

// A place service that answers every request at once with one text.
tl::PlaceService answering(std::string json, std::vector<std::string>* queries = nullptr) {
  // The reply runs inside the request itself, on the caller's thread, so a command can find its
  // answer there before it starts to wait. The text is captured by value, but the queries vector
  // belongs to the caller and must outlive the service.
  tl::PlaceService s;
  s.current = [json](uint64_t id, tl::ReplyFunction reply) { reply(id, json.c_str()); };
  s.search = [json, queries](uint64_t id, std::string query, tl::ReplyFunction reply) {
    if (queries) queries->push_back(query);
    reply(id, json.c_str());
  };
  s.cancel = [](uint64_t) {};
  return s;
}

struct PlaceCommands : ::testing::Test {
  CommandHarness harness;
  // Starts from an empty registry each time, so one test can swap services. The short deadline is
  // for tests that want a request to expire.
  void use(const tl::PlaceService& service, std::chrono::milliseconds deadline = 20s) {
    harness.registry = CommandRegistry();
    commands::register_task_location_commands(harness.registry, service, deadline);
  }
  // The answer as JSON text, or the failure text.
  std::string outcome(const std::string& command, std::string_view body = "{}") {
    // Both kinds of result share one string but stay distinct: an answer that is a JSON string
    // would carry its quotes, a failure text has none.
    auto responder = harness.call_text(command, body);
    return responder->resolved ? dump_json(responder->value) : responder->value.get<std::string>();
  }
};

TEST_F(PlaceCommands, SearchRefusesQueriesOutsideTheLimitsBeforeAskingTheService) {
  std::vector<std::string> queries;
  const tl::PlaceService service = answering(R"({"results":[]})", &queries);
  use(service);
  // Each of these characters takes three bytes in UTF-8, so the text is 768 bytes long but 256
  // characters. It passes only if the limit counts characters.
  const std::string cjk256 = [] {
    std::string text;
    for (int i = 0; i < 256; ++i) text += "地";
    return text;
  }();
  struct Case {
    std::string query;  // as JSON text
    std::string outcome;
    std::string sent;  // what reaches the service; "" when nothing may
  };
  // Surrounding white space is removed before counting, the ideographic space U+3000 included: "
  // a \n" leaves one character and is refused, while "  ab  " leaves two and is sent as "ab". A
  // NUL inside the text is refused whatever the length. The lengths 256 and 257 mark the upper
  // limit from both sides.
  const Case cases[] = {
      {R"("")", kInvalidQuery, ""},
      {R"("a")", kInvalidQuery, ""},
      {R"("  a \n")", kInvalidQuery, ""},
      {R"("\u3000b\u3000")", kInvalidQuery, ""},
      {R"("ab\u0000cd")", kInvalidQuery, ""},
      {"\"" + std::string(257, 'x') + "\"", kInvalidQuery, ""},
      {"\"" + cjk256 + "地\"", kInvalidQuery, ""},
      {R"("  ab  ")", "[]", "ab"},
      {R"("éé")", "[]", "éé"},
      {"\"" + std::string(256, 'x') + "\"", "[]", std::string(256, 'x')},
      {"\" " + cjk256 + " \"", "[]", cjk256},
  };
  for (const Case& c : cases) {
    // The vector is shared by all cases, so it is emptied first to show just what this one sent.
    queries.clear();
    EXPECT_EQ(outcome("task_location_search", R"({"query":)" + c.query + "}"), c.outcome) << c.query;
    if (c.sent.empty()) EXPECT_TRUE(queries.empty()) << c.query << ": nothing may reach the place service";
    else EXPECT_EQ(queries, std::vector<std::string>{c.sent}) << c.query;
  }
  EXPECT_EQ(outcome("task_location_search", "{}"),
            "invalid args `query` for command `task_location_search`: command task_location_search missing required "
            "key query");
}

TEST_F(PlaceCommands, AnswersAreReadAsPlacesAndValidated) {
  struct Case {
    const char* command;
    const char* answer;
    const char* outcome;
  };
  // Fields beyond the four of a place, such as rating and locality, are dropped, and whole numbers
  // come back as floating point, -90 as -90.0. The limits are inclusive: -90 and 180 pass,
  // 90.000001 and 181 do not. A missing results or location key is read as null and refused for
  // its type, while an error text from the service becomes the failure unchanged.
  const Case cases[] = {
      {"task_location_search",
       R"({"results":[{"name":"Cafe","address":"Road 1","latitude":48.1,"longitude":11.5,"rating":5},
                      {"name":"Pole","address":"","latitude":-90,"longitude":180}]})",
       R"([{"name":"Cafe","address":"Road 1","latitude":48.1,"longitude":11.5},)"
       R"({"name":"Pole","address":"","latitude":-90.0,"longitude":180.0}])"},
      {"task_location_search", R"({"results":[{"name":"Far","address":"","latitude":90.000001,"longitude":0}]})",
       "Invalid task location"},
      {"task_location_search", R"({"results":[{"name":"No address","latitude":1,"longitude":2}]})",
       "missing field `address`"},
      {"task_location_search", R"({"places":[]})", "invalid type: null, expected a sequence"},
      {"task_location_search", R"({"error":"Native location search is unavailable"})",
       "Native location search is unavailable"},
      {"task_location_current",
       R"({"location":{"name":"Home","address":"Street 2","latitude":52.5,"longitude":13.4,"locality":"Berlin"}})",
       R"({"name":"Home","address":"Street 2","latitude":52.5,"longitude":13.4})"},
      {"task_location_current", R"({"location":{"name":"Home","address":"","latitude":0,"longitude":181}})",
       "Invalid task location"},
      {"task_location_current", R"({})", "invalid type: null, expected struct TaskLocation"},
      {"task_location_current", R"({"error":"Could not obtain a recent current location."})",
       "Could not obtain a recent current location."},
  };
  for (const Case& c : cases) {
    const tl::PlaceService service = answering(c.answer);
    use(service);
    EXPECT_EQ(outcome(c.command, R"({"query":"cafe"})"), c.outcome) << c.command << " " << c.answer;
    // The request has left the table even when its answer was refused, so bad answers cannot use
    // up the places for later ones.
    EXPECT_EQ(tl::pending_location_requests(), 0u);
  }
}

TEST_F(PlaceCommands, SearchAndCurrentShareTheTableOfEightOutstandingRequests) {
  HeldPlaces places;
  const tl::PlaceService service = places.service();
  use(service);
  // Posted work runs at once on the posting thread, so these requests need no main loop. They go
  // round the commands but take places in the same table.
  tl::PlaceDispatch inline_dispatch;
  inline_dispatch.post = [](std::function<void()> fn) {
    fn();
    return true;
  };
  inline_dispatch.cancel = service.cancel;
  std::vector<std::thread> outstanding;
  std::atomic<int> answered{0};
  // Each request blocks until it is answered, so every one needs a thread of its own. The loop
  // after it waits until the service holds all eight, as the table is certain to be full only
  // then.
  for (int i = 0; i < 8; ++i)
    outstanding.emplace_back([&] {
      if (tl::task_location_request(inline_dispatch, service.current).ok()) ++answered;
    });
  while (places.count() < 8) std::this_thread::sleep_for(2ms);

  EXPECT_EQ(outcome("task_location_search", R"({"query":"cafe"})"), "Too many pending location searches");
  EXPECT_EQ(outcome("task_location_current"), "Too many pending location searches");
  EXPECT_TRUE(places.queries.empty()) << "a refused search never reaches the place service";
  EXPECT_EQ(outcome("task_location_available"), "true") << "not a request: never refused";

  // Frees exactly one place. The test then waits for the count to fall, since a search started too
  // early would still be refused.
  places.answer(0, R"({"location":null})");
  while (tl::pending_location_requests() > 7) std::this_thread::sleep_for(2ms);
  // This call blocks until its answer, which the test gives below, so it cannot run on the test's
  // own thread.
  std::thread search([&] {
    EXPECT_EQ(outcome("task_location_search", R"({"query":"cafe"})"),
              R"([{"name":"Cafe","address":"","latitude":1.0,"longitude":2.0}])");
  });
  while (places.count() < 9) std::this_thread::sleep_for(2ms);
  // Index 8 is the ninth request held, the search: the two refused calls never reached the service
  // and took no index.
  places.answer(8, R"({"results":[{"name":"Cafe","address":"","latitude":1,"longitude":2}]})");
  search.join();
  // The other seven must be answered before the joins, which would otherwise wait for threads
  // still blocked in their requests.
  for (std::size_t i = 1; i < 8; ++i) places.answer(i, R"({"location":null})");
  for (std::thread& t : outstanding) t.join();
  // An answer with a null location counts as well: at this level a request succeeds once any reply
  // arrives, and reading it as a place is left to the command.
  EXPECT_EQ(answered, 8);
  EXPECT_EQ(tl::pending_location_requests(), 0u);
}

TEST_F(PlaceCommands, ARequestWithoutAnswerEndsAtItsDeadlineAndLeavesTheTable) {
  HeldPlaces places;
  const tl::PlaceService service = places.service();
  // Nothing answers here, so each call lasts its full 150 ms. Both the search and the current
  // place must end by the deadline.
  use(service, 150ms);
  EXPECT_EQ(outcome("task_location_search", R"({"query":"cafe"})"), "MapKit location request timed out");
  EXPECT_EQ(outcome("task_location_current"), "MapKit location request timed out");
  EXPECT_EQ(tl::pending_location_requests(), 0u);
  ASSERT_EQ(places.count(), 2u);
  EXPECT_EQ(places.cancelled, (std::vector<uint64_t>{places.held[0].first, places.held[1].first}))
      << "each expired request is cancelled at the place service";
  // The late answer finds no entry; nothing is left behind or delivered.
  places.answer(0, R"({"results":[]})");
  // The late reply must neither fail nor put the request back in the table.
  EXPECT_EQ(tl::pending_location_requests(), 0u);
}

TEST_F(PlaceCommands, TheLinuxServiceAnswersAvailabilityAccessAndTheCurrentPlace) {
  // The test keeps its share of the source so that it can change access and the next position
  // after the service is built.
  auto position = std::make_shared<places::FakePositionSource>();
  const tl::PlaceService service = tl::linux_place_service(position, "", [](const std::string&) { return true; });
  use(service);
  EXPECT_EQ(outcome("task_location_available"), "true");
  EXPECT_EQ(outcome("task_location_authorized"), "true");
  // The change shows in the next call, so access is asked for each time and not remembered from
  // the start.
  position->allowed = false;
  EXPECT_EQ(outcome("task_location_authorized"), "false");

  // The name and address are the coordinates rounded to five decimals, 48.137154 becoming
  // 48.13715, while the numeric fields keep their full precision.
  position->next = places::Position{48.137154, 11.576124, 20, 0};
  EXPECT_EQ(
      outcome("task_location_current"),
      R"({"name":"48.13715, 11.57612","address":"48.13715, 11.57612","latitude":48.137154,"longitude":11.576124})");
  position->next = Failure{std::string(places::errors::kDenied)};
  EXPECT_EQ(outcome("task_location_current"), places::errors::kDenied);

  // A service with nothing set must answer false to both questions, without calling a function
  // that is not there.
  tl::PlaceService absent;
  use(absent);
  EXPECT_EQ(outcome("task_location_available"), "false");
  EXPECT_EQ(outcome("task_location_authorized"), "false");
}

}  // namespace
}  // namespace zarp::dispatch::testing
