/*
 * Tests the dispatcher itself: which names it takes, how it converts arguments, on which threads
 * the bodies run, and that a call gets one answer even when its body throws. Many tests register
 * their own body under the catalog name `cached_events` and call it through the harness. The tests
 * of blocking jobs build their own runtime and registry instead, because they need chosen thread
 * counts and calls that overlap. There the test starts the calls, keeps their responders and waits
 * on each one before reading it.
 */
#include <gtest/gtest.h>
#include <xapian.h>

#include "command_harness.h"
#include "zarp/acl/command_catalog.h"
#include "zarp/commands/dispatch/args.h"
#include "zarp/commands/dispatch/command.h"
#include "zarp/commands/register.h"
#include "zarp/runtime/runtime.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace zarp::dispatch {
namespace {

using Harness = testing::CommandHarness;

TEST(Dispatch, EveryRegisteredBodyIsACatalogCommandOfTheSameKind) {
  Harness h;
  // With an empty registry the loop below would pass without checking anything.
  ASSERT_FALSE(h.registry.all().empty());
  for (const auto& [name, command] : h.registry.all()) {
    const acl::CommandInfo* info = acl::find_command(name);
    ASSERT_NE(info, nullptr) << name << " is not an application command";
    // Only the split between main thread and everything else is compared, so the other kinds are
    // not told apart here.
    EXPECT_EQ(command.kind == Kind::main_thread, info->kind == acl::ExecutionKind::main_thread) << name;
    // Each callable counts as 1 when set and 0 when empty. A command with no form gives 0 and one
    // with two forms gives 2, and both fail the check for exactly 1.
    const int forms = static_cast<int>(static_cast<bool>(command.body)) +
                      static_cast<int>(static_cast<bool>(command.job)) +
                      static_cast<int>(static_cast<bool>(command.deferred));
    EXPECT_EQ(forms, 1) << name;
  }
}

TEST(Dispatch, UnknownNamesAreLeftToTheShell) {
  Harness h;
  // Names must match exactly: a change of letter case or a trailing space already makes a
  // different, unknown name.
  for (const char* name : {"PLUGIN_DEV_COMMAND", "plugin_dev_command ", "plugin:window|show", ""}) {
    // Starts as true so that the check below passes only if the call really writes false.
    bool known = true;
    auto r = h.call(name, Json::object(), &known);
    EXPECT_FALSE(known) << name;
    EXPECT_EQ(r->answers, 0) << name;  // responder untouched
  }
}

TEST(Dispatch, ArgumentConversionTexts) {
  Harness h;
  struct Case {
    Json args;
    std::string text;
  } cases[] = {
      {Json{{"id", "a"}, {"workspaceEpoch", 1}},
       "invalid args `command` for command `plugin_dev_command`: command plugin_dev_command missing required key "
       "command"},
      {Json{{"id", 5}, {"command", "x"}, {"workspaceEpoch", 1}},
       "invalid args `id` for command `plugin_dev_command`: invalid type: integer `5`, expected a string"},
      {Json{{"id", "a"}, {"command", "x"}, {"workspaceEpoch", -1}},
       "invalid args `workspaceEpoch` for command `plugin_dev_command`: invalid value: integer `-1`, expected u64"},
      {Json{{"id", "a"}, {"command", "x"}, {"workspaceEpoch", 1.5}},
       "invalid args `workspaceEpoch` for command `plugin_dev_command`: invalid type: floating point `1.5`, "
       "expected u64"},
      {Json::array(),
       "invalid args `id` for command `plugin_dev_command`: command plugin_dev_command missing "
       "required key id"},
      // Everything present: the development gate refuses every caller.
      {Json{{"id", "a"}, {"command", "x"}, {"workspaceEpoch", 7}}, "plugin_dev_unavailable"},
  };
  // The first case has a valid `id` and is rejected for `command`, while the array has no keys at
  // all and is rejected for `id`. The last case converts completely, so its text comes from the
  // command and not from the argument reader.
  for (const auto& c : cases) {
    auto r = h.call("plugin_dev_command", c.args);
    ASSERT_EQ(r->answers, 1);
    EXPECT_FALSE(r->resolved);
    EXPECT_EQ(r->value, Json(c.text)) << c.args.dump();
  }
}

TEST(Dispatch, AsyncBodiesRunOffTheCallingThreadAndAnswerOnce) {
  Harness h;
  std::thread::id caller = std::this_thread::get_id(), ran_on;
  // The body captures `ran_on` by reference and writes it on the thread that runs it. The test
  // reads it only once the call has its answer.
  h.registry.add("cached_events", Kind::async, [&](CommandCall& call) -> Result<Json> {
    ran_on = std::this_thread::get_id();
    return Json{{"window", ZARP_TRY(arg<std::string>(call, "window"))}};
  });
  auto r = h.call("cached_events", Json{{"window", "w"}});
  EXPECT_TRUE(r->resolved);
  EXPECT_EQ(r->value, (Json{{"window", "w"}}));
  EXPECT_TRUE(ran_on != caller);
  EXPECT_EQ(r->answers, 1);
}

// A gate that blocking jobs wait on, with a bound so that a failure ends the
// test instead of hanging it.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  int waiting = 0;

  bool wait() {
    std::unique_lock lock(mutex);
    // Counting and waiting happen under one lock, so a job that has been counted cannot miss the
    // release. The notification is for the test thread in wait_for_waiting, which shares this
    // condition variable with the jobs.
    ++waiting;
    cv.notify_all();
    // Waiting gives up the mutex, which lets further jobs enter and be counted. The result is the
    // predicate's value at the end: true once the gate is open, false if it is still closed after
    // ten seconds.
    return cv.wait_for(lock, std::chrono::seconds(10), [this] { return open; });
  }
  bool wait_for_waiting(int n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return waiting >= n; });
  }
  void release() {
    std::lock_guard lock(mutex);
    // The gate stays open from here on, so a job that arrives after the release passes without
    // blocking.
    open = true;
    // Every waiter must wake. Waking a single one would leave the other jobs to run into their
    // time limit.
    cv.notify_all();
  }
};

// Starts a call and returns without waiting for it, so that several can be open at once. The
// caller must use wait_for_answer on the returned responder before it reads the result.
std::shared_ptr<testing::RecordingResponder> start_call(const CommandRegistry& registry, runtime::Runtime& runtime,
                                                        shell::App& app, const std::string& name, Json args) {
  auto responder = std::make_shared<testing::RecordingResponder>();
  shell::Call c;
  c.command = name;
  c.args = std::move(args);
  c.window_label = c.webview_label = "main";
  c.responder = responder;
  EXPECT_TRUE(invoke_dispatch(registry, runtime, app, std::move(c)));
  return responder;
}

TEST(Dispatch, BlockingJobsHoldNoAsyncWorkerWhileTheyRun) {
  zarp::testing::FakeApp app;
  // Sixteen slow jobs fit into 64 blocking threads but not onto two workers. If the jobs ran on
  // the workers, only two could reach the gate and the wait for sixteen would fail.
  runtime::Runtime runtime{runtime::Runtime::Options{.async_workers = 2, .max_blocking_threads = 64}};
  CommandRegistry registry;
  Gate gate;
  // Works in two stages: the outer function reads the arguments and returns a job, which runs
  // later. `n` is copied into the job because the job must not depend on `call` after the outer
  // function has returned.
  registry.add_blocking("slow", [&](CommandCall& call) -> Result<BlockingJob> {
    const auto n = ZARP_TRY(arg<int>(call, "n"));
    return BlockingJob([&gate, n]() -> Result<Json> {
      if (!gate.wait()) return fail("the gate never opened");
      return Json(n);
    });
  });
  registry.add("quick", Kind::async, [](CommandCall&) -> Result<Json> { return Json("quick"); });

  // Eight times as many slow calls as there are workers all run at once ...
  constexpr int kSlow = 16;
  std::vector<std::shared_ptr<testing::RecordingResponder>> slow;
  for (int i = 0; i < kSlow; ++i) slow.push_back(start_call(registry, runtime, app, "slow", Json{{"n", i}}));
  ASSERT_TRUE(gate.wait_for_waiting(kSlow)) << "only " << gate.waiting << " slow jobs started";

  // ... and a quick call is answered while every one of them still waits.
  auto quick = start_call(registry, runtime, app, "quick", Json::object());
  ASSERT_TRUE(quick->wait_for_answer());
  EXPECT_EQ(quick->value, Json("quick"));
  // Proves that the quick answer really overtook the slow calls, since none of them has been
  // answered yet.
  for (const auto& r : slow) EXPECT_EQ(r->answers, 0);

  gate.release();
  for (int i = 0; i < kSlow; ++i) {
    ASSERT_TRUE(slow[i]->wait_for_answer()) << i;
    EXPECT_TRUE(slow[i]->resolved);
    // Each call must get its own number back, for example 3 for slow[3], which shows that answers
    // are not mixed up between calls.
    EXPECT_EQ(slow[i]->value, Json(i));
    EXPECT_EQ(slow[i]->answers, 1);
  }
}

TEST(Dispatch, ABlockingCommandAnswersItsArgumentFailureOrItsJobsFailureOnce) {
  zarp::testing::FakeApp app;
  // All six cases run one after another on this runtime, so a job that throws must leave it able
  // to serve the next case.
  runtime::Runtime runtime{runtime::Runtime::Options{.async_workers = 1, .max_blocking_threads = 2}};
  CommandRegistry registry;
  registry.add_blocking("job", [](CommandCall& call) -> Result<BlockingJob> {
    // A missing `mode` returns from the outer function here, so no job is created and the
    // rejection carries the argument text.
    const auto mode = ZARP_TRY(arg<std::string>(call, "mode"));
    return BlockingJob([mode]() -> Result<Json> {
      if (mode == "throw") throw std::runtime_error("x");
      // Not every library's exceptions derive from std::exception.
      if (mode == "xapian") throw Xapian::DatabaseCorruptError("damaged");
      // An int matches no handler written for an exception class, so this case needs a handler
      // that catches everything.
      if (mode == "int") throw 7;
      if (mode == "fail") return fail("job failed");
      return Json(mode);
    });
  });
  struct Case {
    Json args;
    bool resolved;
    Json value;
  };
  const Case cases[] = {
      {Json{{"mode", "ok"}}, true, Json("ok")},
      {Json{{"mode", "fail"}}, false, Json("job failed")},
      {Json{{"mode", "throw"}}, false, Json("后台任务已中断")},
      {Json{{"mode", "xapian"}}, false, Json("后台任务已中断")},
      {Json{{"mode", "int"}}, false, Json("后台任务已中断")},
      {Json::object(), false, Json("invalid args `mode` for command `job`: command job missing required key mode")},
  };
  // Three different exceptions lead to the same fixed text, so the message inside an exception
  // does not reach the caller. A failure that the job returns, such as "job failed", is passed on
  // word for word.
  for (const auto& c : cases) {
    auto r = start_call(registry, runtime, app, "job", c.args);
    ASSERT_TRUE(r->wait_for_answer()) << c.args.dump();
    EXPECT_EQ(r->resolved, c.resolved) << c.args.dump();
    EXPECT_EQ(r->value, c.value) << c.args.dump();
    EXPECT_EQ(r->answers, 1);
  }
}

TEST(Dispatch, ABodyThatThrowsRejectsInsteadOfLeavingTheCallOpen) {
  Harness h;
  // Covers async and main-thread bodies, since each kind runs on a different thread and an
  // exception must become a rejection on both.
  const std::pair<Kind, std::function<Result<Json>()>> cases[] = {
      {Kind::async, []() -> Result<Json> { throw std::runtime_error("x"); }},
      {Kind::async, []() -> Result<Json> { throw Xapian::DatabaseError("EOF reading block 3"); }},
      {Kind::main_thread, []() -> Result<Json> { throw Xapian::DatabaseError("EOF reading block 3"); }},
  };
  for (const auto& [kind, thrower] : cases) {
    // Adding under the same name again takes the place of the earlier body. The final add relies
    // on this too: its call must answer 1 and not meet a thrower.
    h.registry.add("cached_events", kind, [thrower](CommandCall&) { return thrower(); });
    auto r = h.call("cached_events", Json::object());
    EXPECT_FALSE(r->resolved);
    EXPECT_EQ(r->value, Json("后台任务已中断"));
    EXPECT_EQ(r->answers, 1);
  }
  // The workers that met them still serve.
  h.registry.add("cached_events", Kind::async, [](CommandCall&) -> Result<Json> { return Json(1); });
  EXPECT_EQ(h.call("cached_events", Json::object())->value, Json(1));
}

TEST(Dispatch, AppExitReadyAllowsTheExitAndQuitsWithZero) {
  Harness h;
  auto r = h.call("app_exit_ready", Json::object());
  EXPECT_TRUE(r->resolved);
  EXPECT_TRUE(r->value.is_null());
  EXPECT_TRUE(h.exit.exit_allowed());
  // Comparing the whole list pins two things at once: exactly one exit was requested, and its code
  // is 0.
  EXPECT_EQ(h.app.exit_requests_copy(), std::vector<int>({0}));
}

TEST(Dispatch, OptionalArgumentsTellAbsentAndNullFromWrongType) {
  Harness h;
  std::vector<std::string> seen;
  h.registry.add("cached_events", Kind::main_thread, [&](CommandCall& call) -> Result<Json> {
    // A missing key and an explicit null both give an empty optional. A value of another type
    // returns from the body here with a rejection, and the string "3" is not converted to a
    // number.
    auto v = ZARP_TRY(optional_arg<std::int64_t>(call, "limit"));
    seen.push_back(v ? std::to_string(*v) : "none");
    return Json(nullptr);
  });
  h.call("cached_events", Json::object());
  h.call("cached_events", Json{{"limit", nullptr}});
  h.call("cached_events", Json{{"limit", 3}});
  auto bad = h.call("cached_events", Json{{"limit", "3"}});
  // Four calls leave three entries, because the wrongly typed one returned before push_back.
  EXPECT_EQ(seen, (std::vector<std::string>{"none", "none", "3"}));
  EXPECT_EQ(bad->value, Json("invalid args `limit` for command `cached_events`: invalid type: string \"3\", "
                             "expected i64"));
}

TEST(Dispatch, ArgumentsFollowTheRecordRulesForKeysGivenTwice) {
  Harness h;
  // `name` is a text, `input` a record with a required `title`, `payload` a value.
  h.registry.add("cached_events", Kind::async, [](CommandCall& call) -> Result<Json> {
    const std::string name = ZARP_TRY(arg<std::string>(call, "name"));
    const std::string title = ZARP_TRY(read_arg_with<std::string>(
        call.name(), call.args(), "input", [](const Json& v) { return get_required<std::string>(v, "title"); }));
    Json payload = ZARP_TRY(arg<Json>(call, "payload"));
    return Json{{"name", name}, {"title", title}, {"payload", std::move(payload)}};
  });
  // A repeated key is an error only where the body reads that key by name, as with `name`,
  // `payload` or the `title` inside `input`. Keys nobody reads, such as `other` or `x`, may
  // repeat. Inside a raw value the last one wins, so a `k` given as 1 and then as [2] arrives as
  // [2].
  struct Case {
    std::string_view body;
    Json answer;  // a text: the rejection
  } cases[] = {
      {R"({"name":"n","input":{"title":"t"},"payload":{"k":1,"k":[2]}})",
       Json{{"name", "n"}, {"title", "t"}, {"payload", {{"k", {2}}}}}},
      {R"({"other":1,"name":"n","input":{"title":"t","x":1,"x":2},"other":2,"payload":0})",
       Json{{"name", "n"}, {"title", "t"}, {"payload", 0}}},
      {R"({"name":"n","input":{"title":"t"},"name":"m","payload":0})",
       "invalid args `name` for command `cached_events`: duplicate field `name`"},
      {R"({"name":"n","input":{"title":"t","title":"u"},"payload":0})",
       "invalid args `input` for command `cached_events`: duplicate field `title`"},
      {R"({"name":"n","input":{"title":"t"},"payload":0,"payload":1})",
       "invalid args `payload` for command `cached_events`: duplicate field `payload`"},
  };
  for (const Case& c : cases) {
    // Sent as text because a parsed Json object could not hold the same key twice.
    auto responder = h.call_text("cached_events", c.body);
    // Successful answers here are objects, so a string as the expected answer also marks the case
    // as a rejection.
    EXPECT_EQ(responder->resolved, !c.answer.is_string()) << c.body;
    EXPECT_EQ(responder->value, c.answer) << c.body;
  }
}

}  // namespace
}  // namespace zarp::dispatch
