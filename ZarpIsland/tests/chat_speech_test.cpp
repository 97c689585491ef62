// Dictation's states over a scripted engine and a hand-driven clock: the
// permission answers that arrive late, stop and cancel by session, the two
// time limits, results, the level reading, and the program's engine on Linux.
#include <gtest/gtest.h>

#include <vector>

#include "speech/chat_speech.h"
#include "zarp/base/json.h"

namespace zarp::speech {
namespace {

struct Script {
  bool recognizer = true;
  bool host = true;
  bool ready = true;
  bool microphone_starts = true;
  std::vector<std::function<void(bool)>> speech_prompts;
  std::vector<std::function<void(bool)>> microphone_prompts;
  std::function<void(float)> level;
  std::function<void(RecognitionEvent)> result;
  int audio_stops = 0;
  int cancels = 0;
};

class ScriptedEngine final : public SpeechEngine {
 public:
  explicit ScriptedEngine(Script* s) : s_(s) {}
  bool recognizer_for(const std::string&) override { return s_->recognizer; }
  bool host_allowed() override { return s_->host; }
  void request_speech_authorization(std::function<void(bool)> a) override { s_->speech_prompts.push_back(a); }
  void request_microphone_access(std::function<void(bool)> a) override { s_->microphone_prompts.push_back(a); }
  bool recognizer_ready(const std::string&) override { return s_->ready; }
  bool start_listening(const std::string&, std::function<void(float)> level,
                       std::function<void(RecognitionEvent)> result) override {
    s_->level = level;
    s_->result = result;
    return s_->microphone_starts;
  }
  void stop_audio() override { ++s_->audio_stops; }
  void cancel_recognition() override { ++s_->cancels; }

 private:
  Script* s_;
};

// Timers run when the test advances the clock past them.
struct Clock {
  struct Timer {
    std::chrono::milliseconds at;
    std::function<void()> work;
    std::shared_ptr<bool> live;
  };
  std::chrono::milliseconds now{0};
  std::vector<Timer> timers;
  Schedule schedule() {
    return [this](std::chrono::milliseconds delay, std::function<void()> work) {
      auto live = std::make_shared<bool>(true);
      timers.push_back({now + delay, std::move(work), live});
      return std::function<void()>([live] { *live = false; });
    };
  }
  void advance(std::chrono::milliseconds by) {
    now += by;
    for (std::size_t i = 0; i < timers.size(); ++i) {
      if (timers[i].at <= now && *timers[i].live) {
        *timers[i].live = false;
        auto work = timers[i].work;
        work();
      }
    }
  }
};

class ChatSpeechTest : public ::testing::Test {
 protected:
  Json call(const std::string& command, const std::string& session, const std::string& locale = "") {
    return Json::parse(speech.call(command, session, locale));
  }
  void listen(const std::string& session) {
    call("start", session, "zh-CN");
    script.speech_prompts.back()(true);
    script.microphone_prompts.back()(true);
  }
  Script script;
  Clock clock;
  ChatSpeech speech{std::make_unique<ScriptedEngine>(&script), clock.schedule()};
};

TEST_F(ChatSpeechTest, StartAuthorizesThenListens) {
  EXPECT_EQ(call("status", "a"), Json::parse(R"({"session":"","state":"idle","text":"","error":"","level":0.0})"));
  Json status = call("start", "a", "zh-CN");
  EXPECT_EQ(status["state"], "authorizing");
  EXPECT_EQ(status["session"], "a");
  script.speech_prompts.at(0)(true);
  script.microphone_prompts.at(0)(true);
  EXPECT_EQ(call("status", "a")["state"], "listening");
  // Another start while listening shows the running dictation unchanged.
  status = call("start", "b", "en-US");
  EXPECT_EQ(status["session"], "a");
  EXPECT_EQ(status["state"], "listening");
}

TEST_F(ChatSpeechTest, FailuresEndInErrorWithTheirCode) {
  struct Case {
    const char* code;
    std::function<void(Script&)> arrange;
    std::function<void(Script&)> answer;
  };
  const std::vector<Case> cases = {
      {"unavailable", [](Script& s) { s.recognizer = false; }, [](Script&) {}},
      {"host_permission", [](Script& s) { s.host = false; }, [](Script&) {}},
      {"speech_permission", [](Script&) {}, [](Script& s) { s.speech_prompts.at(0)(false); }},
      {"microphone_permission", [](Script&) {},
       [](Script& s) {
         s.speech_prompts.at(0)(true);
         s.microphone_prompts.at(0)(false);
       }},
      {"unavailable", [](Script& s) { s.ready = false; },
       [](Script& s) {
         s.speech_prompts.at(0)(true);
         s.microphone_prompts.at(0)(true);
       }},
      {"microphone_unavailable", [](Script& s) { s.microphone_starts = false; },
       [](Script& s) {
         s.speech_prompts.at(0)(true);
         s.microphone_prompts.at(0)(true);
       }},
  };
  for (const Case& c : cases) {
    Script s;
    Clock k;
    ChatSpeech dictation(std::make_unique<ScriptedEngine>(&s), k.schedule());
    c.arrange(s);
    dictation.call("start", "a", "zh-CN");
    c.answer(s);
    const Json status = Json::parse(dictation.call("status", "a", ""));
    EXPECT_EQ(status["state"], "error") << c.code;
    EXPECT_EQ(status["error"], c.code);
    EXPECT_EQ(status["session"], "a");
  }
}

TEST_F(ChatSpeechTest, StopDuringThePromptEndsDoneAndALateGrantStartsNothing) {
  call("start", "a", "zh-CN");
  EXPECT_EQ(call("stop", "a")["state"], "done");
  script.speech_prompts.at(0)(true);
  EXPECT_TRUE(script.microphone_prompts.empty());
  EXPECT_EQ(call("status", "a")["state"], "done");
}

TEST_F(ChatSpeechTest, StopAndCancelActOnlyOnTheirSession) {
  listen("a");
  EXPECT_EQ(call("stop", "b")["state"], "listening");
  EXPECT_EQ(call("cancel", "b")["state"], "listening");
  script.result({"half", false, false});
  const Json cancelled = call("cancel", "a");
  EXPECT_EQ(cancelled, Json::parse(R"({"session":"a","state":"idle","text":"","error":"","level":0.0})"));
  EXPECT_EQ(script.cancels, 1);
}

TEST_F(ChatSpeechTest, FinalResultEndsDoneAndLateResultsAreDropped) {
  listen("a");
  script.result({"你好", false, false});
  EXPECT_EQ(call("status", "a")["text"], "你好");
  EXPECT_EQ(call("stop", "a")["state"], "finishing");
  script.result({"你好世界", true, false});
  Json status = call("status", "a");
  EXPECT_EQ(status["state"], "done");
  EXPECT_EQ(status["text"], "你好世界");
  script.result({"later", true, false});
  EXPECT_EQ(call("status", "a")["text"], "你好世界");
}

TEST_F(ChatSpeechTest, ARecognitionErrorKeepsTheLastText) {
  listen("a");
  script.result({"部分", false, false});
  script.result({std::nullopt, false, true});
  const Json status = call("status", "a");
  EXPECT_EQ(status["state"], "error");
  EXPECT_EQ(status["error"], "recognition_failed");
  EXPECT_EQ(status["text"], "部分");
}

TEST_F(ChatSpeechTest, TimeLimits) {
  listen("a");
  script.result({"partial", false, false});
  clock.advance(std::chrono::seconds(54));
  EXPECT_EQ(call("status", "a")["state"], "listening");
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(call("status", "a")["state"], "finishing");
  clock.advance(std::chrono::milliseconds(2999));
  EXPECT_EQ(call("status", "a")["state"], "finishing");
  clock.advance(std::chrono::milliseconds(1));
  const Json status = call("status", "a");
  EXPECT_EQ(status["state"], "done");
  EXPECT_EQ(status["text"], "partial");
}

TEST_F(ChatSpeechTest, EachPollReadsTheLoudestLevelSinceTheLast) {
  listen("a");
  script.level(0.2f);
  script.level(0.7f);
  script.level(0.4f);
  script.level(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(call("status", "a")["level"].get<double>(), 0.7f);
  EXPECT_EQ(call("status", "a")["level"].get<double>(), 0.0);
}

TEST(SpeechLevel, MapsMeanPowerFromMinus55To10Decibels) {
  const std::vector<float> silent(1024, 0.0f);
  EXPECT_EQ(speech_level(silent.data(), silent.size()), 0.0f);
  const std::vector<float> loud(1024, 0.5f);  // -6 dB
  EXPECT_EQ(speech_level(loud.data(), loud.size()), 1.0f);
  const std::vector<float> middle(1024, 0.01f);  // -40 dB
  EXPECT_NEAR(speech_level(middle.data(), middle.size()), 15.0 / 45.0, 1e-5);
  EXPECT_EQ(speech_level(nullptr, 0), 0.0f);
}

TEST(LinuxDictation, EndsAtOnceUnavailable) {
  ChatSpeech dictation(unavailable_speech_engine(),
                       [](std::chrono::milliseconds, std::function<void()>) { return std::function<void()>([] {}); });
  const Json status = Json::parse(dictation.call("start", "s1", "zh-CN"));
  EXPECT_EQ(status, Json::parse(R"({"session":"s1","state":"error","text":"","error":"unavailable","level":0.0})"));
}

}  // namespace
}  // namespace zarp::speech
