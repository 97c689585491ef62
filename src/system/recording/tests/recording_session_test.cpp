// The recording in progress against a stand-in recorder: the first request's
// identifier, the deadlines (injected short), a late reply dropped, a second
// start discarding the first, the stop's record and the refusals.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <thread>

#include "zarp/recording/recording_session.h"

namespace zarp::recording {
namespace {

namespace fs = std::filesystem;

// A recorder that answers on the main thread as the test scripts it: a
// start or stop answer (none: it never answers), the pause answer, and a
// record of every call.
struct StandInRecorder {
  std::optional<std::string> start_answer = R"({"systemAudio":true})";
  std::optional<std::string> stop_answer = R"({"path":"p","durationMs":1500,"systemAudio":true,"incomplete":false})";
  bool recording = false;
  std::vector<std::string> calls;
  std::vector<uint64_t> ids;
  std::vector<std::pair<uint64_t, RecorderReplyFunction>> unanswered;

  RecorderPort port(std::chrono::milliseconds start_deadline = std::chrono::seconds(180)) {
    RecorderPort p;
    p.start = [this](uint64_t id, const std::string& path, bool system_audio, RecorderReplyFunction reply) {
      calls.push_back(std::string("start ") + (system_audio ? "system " : "") + fs::path(path).extension().string());
      ids.push_back(id);
      if (!start_answer) {
        unanswered.emplace_back(id, reply);
        return;
      }
      recording = true;
      reply(id, start_answer->c_str());
    };
    p.set_paused = [this](bool paused) {
      calls.push_back(paused ? "pause" : "resume");
      return recording;
    };
    p.stop = [this](uint64_t id, RecorderReplyFunction reply) {
      calls.push_back("stop");
      ids.push_back(id);
      recording = false;
      if (!stop_answer) {
        unanswered.emplace_back(id, reply);
        return;
      }
      reply(id, stop_answer->c_str());
    };
    p.cancel = [this] {
      calls.push_back("cancel");
      recording = false;
    };
    p.start_deadline = start_deadline;
    p.stop_deadline = start_deadline;
    return p;
  }
};

// The main thread of these tests: posted work runs at once on the caller.
const MainPost kInline = [](std::function<void()> fn) {
  fn();
  return true;
};

struct RecordingSessionTest : ::testing::Test {
  fs::path root;
  StandInRecorder recorder;
  RecordingSessionTest() {
    char pattern[] = "/tmp/zarp-recording-session-XXXXXX";
    root = mkdtemp(pattern);
  }
  ~RecordingSessionTest() override { fs::remove_all(root); }
  std::function<Result<fs::path>()> folder() {
    return [this]() -> Result<fs::path> { return root / "recordings"; };
  }
  std::vector<std::string> files() {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(root / "recordings", ignored))
      names.push_back(entry.path().filename().string());
    return names;
  }
};

TEST_F(RecordingSessionTest, FirstRequestIsOneAndAStartFillsTheSlot) {
  EXPECT_EQ(next_recorder_request_id(), 1u);
  RecordingSession session(recorder.port(), folder());
  const Json started = session.start(kInline, std::string(256, 't'), "owner-1").value();
  EXPECT_EQ(recorder.ids, std::vector<uint64_t>{1});
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"start system .m4a"});
  std::vector<std::string> keys;
  for (const auto& [key, value] : started.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "taskId", "owner", "startedAt", "paused", "systemAudio"}));
  EXPECT_TRUE(valid_recording_id(started["id"].get<std::string>()));
  EXPECT_EQ(started["systemAudio"], true);
  EXPECT_EQ(started["paused"], false);
  const std::string at = started["startedAt"];
  EXPECT_EQ(at.size(), 24u);
  EXPECT_EQ(at.back(), 'Z');
  EXPECT_EQ(session.status(), started);
  EXPECT_EQ(waiting_recorder_requests(), 0u);
}

TEST_F(RecordingSessionTest, BadTaskOrOwnerIsRefusedBeforeAnythingIsMade) {
  RecordingSession session(recorder.port(), folder());
  EXPECT_EQ(session.start(kInline, std::string(257, 't'), "o").error(), errors::kInvalidTask);
  EXPECT_EQ(session.start(kInline, "t", "").error(), errors::kInvalidTask);
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_FALSE(fs::exists(root / "recordings"));
}

TEST_F(RecordingSessionTest, ASecondStartDiscardsTheFirst) {
  RecordingSession session(recorder.port(), folder());
  const Json first = session.start(kInline, "t1", "o").value();
  const Json second = session.start(kInline, "t2", "o").value();
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"start system .m4a", "cancel", "start system .m4a"}));
  EXPECT_EQ(session.status()["id"], second["id"]);
  EXPECT_NE(first["id"], second["id"]);
  ASSERT_TRUE(session.stop(kInline).ok());
  EXPECT_EQ(files(), std::vector<std::string>{second["id"].get<std::string>() + ".json"});
}

TEST_F(RecordingSessionTest, AStartWithoutAnswerTimesOutCancelsAndDropsTheLateReply) {
  recorder.start_answer.reset();
  RecordingSession session(recorder.port(std::chrono::milliseconds(50)), folder());
  EXPECT_EQ(session.start(kInline, "t", "o").error(), errors::kNoResponse);
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"start system .m4a", "cancel"}));
  EXPECT_EQ(waiting_recorder_requests(), 0u);
  // The recorder answers after all: nobody waits, nothing changes.
  const auto [id, reply] = recorder.unanswered.at(0);
  reply(id, R"({"systemAudio":true})");
  EXPECT_TRUE(session.status().is_null());
}

TEST_F(RecordingSessionTest, RecorderFailuresPassThroughUnchanged) {
  recorder.start_answer = R"({"error":"microphone-denied"})";
  RecordingSession session(recorder.port(), folder());
  EXPECT_EQ(session.start(kInline, "t", "o").error(), "microphone-denied");
  recorder.start_answer = "not json";
  EXPECT_FALSE(session.start(kInline, "t", "o").ok());
  recorder.start_answer = R"({"systemAudio":"yes"})";
  EXPECT_EQ(session.start(kInline, "t", "o").value()["systemAudio"], false);
  // A reply nobody asked for, and a null text, are dropped.
  recording_recorder_reply(999999, R"({"systemAudio":true})");
  recording_recorder_reply(1, nullptr);
}

TEST_F(RecordingSessionTest, StopWritesTheRecordWithSoundValues) {
  struct Case {
    const char* answer;
    uint64_t duration;
    bool system_audio, incomplete;
  };
  for (const Case& c : {Case{R"({"durationMs":1500,"systemAudio":true,"incomplete":true})", 1500, true, true},
                        Case{R"({"systemAudio":false})", 0, false, false},
                        Case{R"({"durationMs":-5,"systemAudio":1})", 0, false, false},
                        Case{R"({"durationMs":2.5,"incomplete":"true"})", 0, false, false}}) {
    recorder.stop_answer = c.answer;
    RecordingSession session(recorder.port(), folder());
    const std::string id = session.start(kInline, "t", "o").value()["id"];
    const Json stopped = session.stop(kInline).value();
    const Json expected = {
        {"id", id}, {"durationMs", c.duration}, {"systemAudio", c.system_audio}, {"incomplete", c.incomplete}};
    EXPECT_EQ(stopped, expected) << c.answer;
    EXPECT_TRUE(session.status().is_null());
    const auto pending = RecordingsFolder(root / "recordings").pending();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].id, id);
    EXPECT_EQ(pending[0].duration_ms, c.duration);
    EXPECT_FALSE(pending[0].job.has_value());
    fs::remove_all(root / "recordings");
  }
}

TEST_F(RecordingSessionTest, AFailedStopWritesNothingAndEmptiesTheSlot) {
  RecordingSession session(recorder.port(), folder());
  ASSERT_TRUE(session.start(kInline, "t", "o").ok());
  recorder.stop_answer = R"({"error":"录音为空"})";
  EXPECT_EQ(session.stop(kInline).error(), "录音为空");
  EXPECT_TRUE(session.status().is_null());
  EXPECT_TRUE(files().empty());
}

TEST_F(RecordingSessionTest, RefusalsWithNothingRecording) {
  RecordingSession session(recorder.port(), folder());
  EXPECT_EQ(session.stop(kInline).error(), errors::kNothingRecording);
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_EQ(session.set_paused(kInline, true).error(), errors::kNothingRecording);
  EXPECT_TRUE(session.status().is_null());
  EXPECT_EQ(session.cancel(kInline, "0123456789abcdef0123456789abcdef").value(), Json(nullptr));
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"pause"});
}

TEST_F(RecordingSessionTest, PauseAndCancelOfTheRunningRecording) {
  RecordingSession session(recorder.port(), folder());
  const std::string id = session.start(kInline, "t", "o").value()["id"];
  ASSERT_TRUE(session.set_paused(kInline, true).ok());
  EXPECT_EQ(session.status()["paused"], true);
  ASSERT_TRUE(session.cancel(kInline, "ffffffffffffffffffffffffffffffff").ok());
  EXPECT_EQ(session.status()["id"], id);  // another id: still running
  ASSERT_TRUE(session.cancel(kInline, id).ok());
  EXPECT_TRUE(session.status().is_null());
  EXPECT_EQ(recorder.calls.back(), "cancel");
  EXPECT_TRUE(files().empty());  // no record for a cancelled recording
}

TEST_F(RecordingSessionTest, TakenAtExit) {
  RecordingSession session(recorder.port(), folder());
  EXPECT_FALSE(session.take_recording());
  ASSERT_TRUE(session.start(kInline, "t", "o").ok());
  EXPECT_TRUE(session.take_recording());
  EXPECT_TRUE(session.status().is_null());
}

TEST_F(RecordingSessionTest, TheStartSweepsOldFiles) {
  fs::create_directories(root / "recordings");
  std::ofstream(root / "recordings" / "old.m4a") << "x";
  fs::last_write_time(root / "recordings" / "old.m4a", fs::file_time_type::clock::now() - std::chrono::hours(8 * 24));
  RecordingSession session(recorder.port(), folder());
  ASSERT_TRUE(session.start(kInline, "t", "o").ok());
  EXPECT_TRUE(files().empty());
}

TEST(UtcMillisText, FormatsWithMillisecondsAndZ) {
  using namespace std::chrono;
  EXPECT_EQ(utc_millis_text(system_clock::time_point(milliseconds(1772357400123))), "2026-03-01T09:30:00.123Z");
  EXPECT_EQ(utc_millis_text(system_clock::time_point(milliseconds(-1))), "1969-12-31T23:59:59.999Z");
}

}  // namespace
}  // namespace zarp::recording
