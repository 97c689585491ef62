// The float box's requests through the callback's road: which asks are
// read and which are dropped unanswered, the one current question (a second
// ask stops the first, a stop names the current one only), the agent list,
// opening a date, and the final update of each way a run can end.
#include <gtest/gtest.h>

#include <thread>

#include "fake_app.h"
#include "floatbox_world.h"

namespace zarp::floatbox {
namespace {

using agent::oneshot::OnceOutcome;
using testing::Threads;
using testing::World;

TEST(FloatBoxAsk, RequestsAreReadWholeOrDroppedUnanswered) {
  struct Case {
    const char* what;
    const char* text;
    bool answered;
  };
  const Case cases[] = {
      {"the three required members", R"({"action":"ask","id":"q","agent":"claude","prompt":"hi"})", true},
      {"every member", R"({"action":"ask","id":"q","agent":"claude","prompt":"hi","mode":"","now":"",
         "history":[{"role":"user","text":"a"}],"image":{"mimeType":"image/jpeg","data":"AA=="},
         "imageKind":"screen","frames":4294967295,"ocr":"","window":{"title":"t"},"selection":"","locale":"en",
         "extra":[1,2]})",
       true},
      {"window null reads as absent", R"({"action":"ask","id":"q","agent":"a","prompt":"p","window":null})", true},
      {"image null reads as absent", R"({"action":"ask","id":"q","agent":"a","prompt":"p","image":null})", true},
      {"frames -1", R"({"action":"ask","id":"q","agent":"a","prompt":"p","frames":-1})", false},
      {"frames 2^32", R"({"action":"ask","id":"q","agent":"a","prompt":"p","frames":4294967296})", false},
      {"frames as a fraction", R"({"action":"ask","id":"q","agent":"a","prompt":"p","frames":1.5})", false},
      {"history null", R"({"action":"ask","id":"q","agent":"a","prompt":"p","history":null})", false},
      {"a turn without text", R"({"action":"ask","id":"q","agent":"a","prompt":"p","history":[{"role":"user"}]})",
       false},
      {"no id", R"({"action":"ask","agent":"a","prompt":"p"})", false},
      {"no agent", R"({"action":"ask","id":"q","prompt":"p"})", false},
      {"no prompt", R"({"action":"ask","id":"q","agent":"a"})", false},
      {"a number for a text", R"({"action":"ask","id":"q","agent":"a","prompt":"p","locale":1})", false},
      {"mode null", R"({"action":"ask","id":"q","agent":"a","prompt":"p","mode":null})", false},
      {"a member twice", R"({"action":"ask","id":"q","agent":"a","prompt":"p","prompt":"again"})", false},
      {"a window member twice", R"({"action":"ask","id":"q","agent":"a","prompt":"p","window":{"app":"x","app":"y"}})",
       false},
      {"image without data", R"({"action":"ask","id":"q","agent":"a","prompt":"p","image":{"mimeType":"image/png"}})",
       false},
      {"not JSON", R"({"action":"ask",)", false},
      {"not an object", R"(["ask"])", false},
      {"no action", R"({"id":"q","agent":"a","prompt":"p"})", false},
      {"an action of another kind", R"({"action":"ASK","id":"q","agent":"a","prompt":"p"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World world;
    world.box.handle_request(c.text);
    EXPECT_EQ(world.runs_copy().size(), c.answered ? 1u : 0u);
    EXPECT_EQ(world.updates.all().size(), c.answered ? 1u : 0u);
  }
}

TEST(FloatBoxAsk, TheRunGetsTheImageTheLimitAndStreamsDeltasBeforeTheEnd) {
  World world;
  world.script = [](const QuestionRun& run, const std::atomic<bool>&) {
    run.send_text("Tues");
    run.send_text("day");
    return OnceOutcome::answer("  Tuesday \n");
  };
  world.box.handle_request(
      R"({"action":"ask","id":"q1","agent":"claude","prompt":"when?","image":{"mimeType":"image/jpeg","data":"AA=="}})");
  const std::vector<QuestionRun> runs = world.runs_copy();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].agent, "claude");
  EXPECT_EQ(runs[0].limit, std::chrono::seconds(180));
  ASSERT_EQ(runs[0].images.size(), 1u);
  EXPECT_EQ(runs[0].images[0].media_type, "image/jpeg");
  EXPECT_EQ(runs[0].images[0].data, "AA==");
  EXPECT_EQ(world.updates.all(), (std::vector<Json>{
                                     {{"type", "delta"}, {"id", "q1"}, {"text", "Tues"}},
                                     {{"type", "delta"}, {"id", "q1"}, {"text", "day"}},
                                     {{"type", "done"}, {"id", "q1"}, {"text", "Tuesday"}},
                                 }));
  EXPECT_EQ(world.box.current_question(), std::nullopt) << "the finished question still holds the slot";
}

TEST(FloatBoxAsk, EachWayARunEndsGivesItsOneFinalUpdate) {
  struct Case {
    const char* what;
    const char* locale;
    OnceOutcome outcome;
    Json final_update;
  };
  const Case cases[] = {
      {"white space only, Chinese",
       "zh",
       OnceOutcome::answer(" \n\t"),
       {{"type", "error"}, {"id", "q"}, {"message", "没有收到回答。"}}},
      {"white space only, English",
       "en",
       OnceOutcome::answer(" "),
       {{"type", "error"}, {"id", "q"}, {"message", "No answer came back."}}},
      {"time-out, Chinese (EN-us is not English)",
       "EN-us",
       OnceOutcome::timeout(),
       {{"type", "error"}, {"id", "q"}, {"message", "回答超时了。"}}},
      {"time-out, English",
       "english",
       OnceOutcome::timeout(),
       {{"type", "error"}, {"id", "q"}, {"message", "The answer timed out."}}},
      {"stopped", "en", OnceOutcome::failure("已停止"), {{"type", "stopped"}, {"id", "q"}, {"message", "已停止"}}},
      {"the runtime's failure text",
       "en",
       OnceOutcome::failure("没有找到 cursor-agent"),
       {{"type", "error"}, {"id", "q"}, {"message", "没有找到 cursor-agent"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World world;
    world.script = [&](const QuestionRun&, const std::atomic<bool>&) { return c.outcome; };
    world.box.handle_request(
        Json{{"action", "ask"}, {"id", "q"}, {"agent", "claude"}, {"prompt", "p"}, {"locale", c.locale}}.dump());
    EXPECT_EQ(world.updates.all(), (std::vector<Json>{c.final_update}));
  }
}

TEST(FloatBoxAsk, AnEarlyFailureStartsNoAgent) {
  World world;
  world.box.handle_request(R"({"action":"ask","id":"q","agent":"claude","prompt":"   ","locale":"en"})");
  EXPECT_TRUE(world.runs_copy().empty());
  EXPECT_EQ(world.updates.all(),
            (std::vector<Json>{{{"type", "error"}, {"id", "q"}, {"message", "没有要发送的内容"}}}));
}

// The first question's agent runs until it is told to stop.
OnceOutcome run_until_stopped(const QuestionRun& run, const std::atomic<bool>& stop) {
  run.send_text("partial");
  while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return OnceOutcome::failure("已停止");
}

TEST(FloatBoxAsk, ASecondAskStopsTheFirstAndIsAnsweredNormally) {
  World world(Threads::real);
  std::atomic<int> started{0};
  world.script = [&](const QuestionRun& run, const std::atomic<bool>& stop) {
    if (started.fetch_add(1) == 0) return run_until_stopped(run, stop);
    return OnceOutcome::answer("second answer");
  };
  world.box.handle_request(R"({"action":"ask","id":"first","agent":"claude","prompt":"one"})");
  ASSERT_TRUE(world.updates.wait_for("delta", "first"));
  world.box.handle_request(R"({"action":"ask","id":"second","agent":"claude","prompt":"two"})");
  ASSERT_TRUE(world.updates.wait_for("stopped", "first"));
  ASSERT_TRUE(world.updates.wait_for("done", "second"));
  EXPECT_EQ(world.updates.of("first"),
            (std::vector<Json>{{{"type", "delta"}, {"id", "first"}, {"text", "partial"}},
                               {{"type", "stopped"}, {"id", "first"}, {"message", "已停止"}}}));
  EXPECT_EQ(world.updates.of("second"),
            (std::vector<Json>{{{"type", "done"}, {"id", "second"}, {"text", "second answer"}}}));
  // The worker empties the slot just after its final update: on a busy
  // machine the test may read it in between.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (world.box.current_question() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(world.box.current_question(), std::nullopt);
}

TEST(FloatBoxAsk, AStopNamesTheCurrentQuestionOnly) {
  World world(Threads::held);
  world.script = run_until_stopped;

  // A stop before the run starts: "stopped" and no delta, no agent started.
  world.box.handle_request(R"({"action":"ask","id":"early","agent":"claude","prompt":"p"})");
  world.box.handle_request(R"({"action":"stop","id":"early"})");
  world.run_held();
  EXPECT_TRUE(world.runs_copy().empty());
  EXPECT_EQ(world.updates.of("early"),
            (std::vector<Json>{{{"type", "stopped"}, {"id", "early"}, {"message", "已停止"}}}));

  // A stop of a question that ended, or of another identifier, changes nothing.
  World other(Threads::held);
  other.script = [](const QuestionRun&, const std::atomic<bool>& stop) {
    return stop.load() ? OnceOutcome::failure("已停止") : OnceOutcome::answer("fine");
  };
  other.box.handle_request(R"({"action":"ask","id":"done","agent":"claude","prompt":"p"})");
  other.run_held();
  other.box.handle_request(R"({"action":"ask","id":"next","agent":"claude","prompt":"p"})");
  for (const char* stop : {R"({"action":"stop","id":"done"})", R"({"action":"stop"})", R"({"action":"stop","id":7})"})
    other.box.handle_request(stop);
  other.run_held();
  EXPECT_EQ(other.updates.of("next"), (std::vector<Json>{{{"type", "done"}, {"id", "next"}, {"text", "fine"}}}));
}

TEST(FloatBoxAgents, TheListHoldsWhatDetectionGivesAndForceIsTheBooleanTrueOnly) {
  struct Case {
    const char* text;
    bool force;
  };
  World world;
  world.agents = {{"claude", "Claude Code"}, {"codex", "Codex"}};
  for (const Case& c :
       {Case{R"({"action":"agents"})", false}, Case{R"({"action":"agents","force":true})", true},
        Case{R"({"action":"agents","force":"true"})", false}, Case{R"({"action":"agents","force":1})", false}})
    world.box.handle_request(c.text);
  EXPECT_EQ(world.forced, (std::vector<bool>{false, true, false, false}));
  const Json listed{
      {"type", "agents"},
      {"agents", Json::array({{{"id", "claude"}, {"name", "Claude Code"}}, {{"id", "codex"}, {"name", "Codex"}}})}};
  EXPECT_EQ(world.updates.all(), std::vector<Json>(4, listed));

  World none;
  none.box.handle_request(R"({"action":"agents"})");
  EXPECT_EQ(none.updates.all(), (std::vector<Json>{{{"type", "agents"}, {"agents", Json::array()}}}));
}

TEST(FloatBoxOpenDate, ADateShapedTextOpensMainWithTrayOpen) {
  zarp::testing::FakeApp app;
  World world;
  world.box.handle_request(R"({"action":"open-date","date":"2024-05-01"})");
  EXPECT_TRUE(app.emitted_copy().empty()) << "opened before the install";

  world.box.install(app, std::nullopt);
  for (const char* text : {R"({"action":"open-date","date":"2024-1-05"})", R"({"action":"open-date","date":20240105})",
                           R"({"action":"open-date","date":"2024/01/05"})", R"({"action":"open-date"})",
                           R"({"action":"open-date","date":"2024-13-45"})"})
    world.box.handle_request(text);
  const auto emitted = app.emitted_copy();
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].label, "main");
  EXPECT_EQ(emitted[0].event, "tray-open");
  EXPECT_EQ(emitted[0].payload, (Json{{"id", ""},
                                      {"title", ""},
                                      {"date", "2024-13-45"},
                                      {"startMin", 0},
                                      {"endMin", 0},
                                      {"local", true},
                                      {"provider", "local"}}));
  EXPECT_EQ(app.window_ops, (std::vector<std::string>{"show main", "unminimize main", "focus main"}));
  EXPECT_TRUE(world.updates.all().empty());
}

}  // namespace
}  // namespace zarp::floatbox
