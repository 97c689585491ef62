// The recording commands through the dispatcher, the recorder being the
// native module's stand-in: a start answered by the module, a stop whose
// record `recording_pending` lists, the folder commands and the transcript
// seam.
#include <gtest/gtest.h>

#include <thread>

#include "command_harness.h"
#include "zarp/commands/recording_commands.h"
#include "zarp/island/fake_native.h"

namespace zarp::dispatch::testing {
namespace {

namespace fs = std::filesystem;

struct RecordingCommands : ::testing::Test {
  CommandHarness harness;
  fs::path root;
  std::unique_ptr<recording::RecordingSession> session;
  std::vector<std::string> transcript_calls;

  RecordingCommands() {
    native_fake::reset();
    // `mkdtemp` writes the final name into its argument, so this has to be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/zarp-recording-cmd-XXXXXX";
    root = mkdtemp(pattern);
    // The session receives a function for its folder. `recordings` is not created here, which lets
    // a test list pending records before the folder exists.
    session = std::make_unique<recording::RecordingSession>(
        recording::module_recorder_port(), [this]() -> Result<fs::path> { return root / "recordings"; });
    harness.registry = CommandRegistry();
    commands::register_recording_commands(
        harness.registry, *session,
        [this](const std::string& owner, const std::string& method, const std::string& job) -> Result<Json> {
          transcript_calls.push_back(method + " " + owner + " " + job);
          return Json{{"status", 200}, {"body", {{"status", "processing"}}}};
        });
  }
  ~RecordingCommands() override {
    fs::remove_all(root);
    native_fake::reset();
  }

  // Answers the module's next kept request once the command has made it.
  void answer_when_asked(std::size_t request, std::string json) {
    // The command waits inside `harness.call` for the module's answer, so the answer has to come
    // from another thread, started before the call. The thread is detached and captures copies, so
    // it does not depend on the fixture. It polls up to 2000 times with a 1 ms pause, then gives
    // up.
    std::thread([request, json] {
      for (int i = 0; i < 2000; ++i) {
        auto requests = native_fake::recorder_requests();
        // `request` counts from 0 over the whole test: the start is request 0 and the stop is
        // request 1.
        if (requests.size() > request) {
          native_fake::answer_recorder(requests[request].id, json);
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }).detach();
  }
};

TEST_F(RecordingCommands, StartStopAndTheRecordsFolder) {
  EXPECT_EQ(harness.call("recording_available", Json::object())->value, true);
  answer_when_asked(0, R"({"systemAudio":false})");
  auto started = harness.call("recording_start", {{"taskId", "task-1"}, {"owner", "user-1"}});
  ASSERT_TRUE(started->resolved) << started->value;
  EXPECT_EQ(started->value["systemAudio"], false);
  const std::string id = started->value["id"];
  // The start asks for system audio, yet the module's answer says false, and it is the answer that
  // the caller gets. The file is named after the id that the command returned.
  const Json start_call = parse_json(native_fake::texts_of("zarp_recorder_start").at(0)).value();
  EXPECT_EQ(start_call["path"], (root / "recordings" / (id + ".m4a")).string());
  EXPECT_EQ(start_call["systemAudio"], true);
  EXPECT_EQ(harness.call("recording_status", Json::object())->value["id"], id);

  native_fake::set_recorder_paused_answer(true);
  EXPECT_TRUE(harness.call("recording_set_paused", {{"paused", true}})->resolved);
  EXPECT_EQ(harness.call("recording_status", Json::object())->value["paused"], true);

  answer_when_asked(1, R"({"path":"x","durationMs":3000,"systemAudio":false,"incomplete":false})");
  auto stopped = harness.call("recording_stop", Json::object());
  ASSERT_TRUE(stopped->resolved) << stopped->value;
  // The module's `path` is left out of the answer, which identifies the recording by its id.
  EXPECT_EQ(stopped->value, (Json{{"id", id}, {"durationMs", 3000}, {"systemAudio", false}, {"incomplete", false}}));
  EXPECT_TRUE(harness.call("recording_status", Json::object())->value.is_null());

  // The stop ends the session's status but leaves a record, still tied to its task and with no
  // transcription job yet.
  auto pending = harness.call("recording_pending", Json::object());
  ASSERT_EQ(pending->value.size(), 1u);
  EXPECT_EQ(pending->value[0]["taskId"], "task-1");
  EXPECT_TRUE(pending->value[0]["job"].is_null());

  EXPECT_TRUE(harness.call("recording_mark_transcribed", {{"id", id}})->resolved);
  EXPECT_EQ(harness.call("recording_pending", Json::object())->value[0]["transcribed"], true);
  // "abc" does not have the form of a recording id, so it is refused as invalid.
  EXPECT_EQ(harness.call("recording_clear_job", {{"id", "abc"}})->value, "无效的录音");
  EXPECT_TRUE(harness.call("recording_discard", {{"id", id}})->resolved);
  EXPECT_TRUE(harness.call("recording_pending", Json::object())->value.empty());

  auto transcript = harness.call("recording_transcript", {{"owner", "user-1"}, {"job", "job-7"}});
  EXPECT_EQ(transcript->value["status"], 200);
  harness.call("recording_transcript_delete", {{"owner", "user-1"}, {"job", "job-7"}});
  // Both commands share one function and differ only in the method they pass.
  EXPECT_EQ(transcript_calls, (std::vector<std::string>{"GET user-1 job-7", "DELETE user-1 job-7"}));
}

TEST_F(RecordingCommands, RefusalsNeverReachTheRecorder) {
  EXPECT_EQ(harness.call("recording_stop", Json::object())->value, "没有正在进行的录音");
  EXPECT_EQ(harness.call("recording_start", {{"taskId", ""}, {"owner", "u"}})->value, "无效的任务");
  EXPECT_FALSE(harness.call("recording_start", {{"taskId", "t"}})->resolved);
  // Neither the stop without a recording, the empty task id nor the missing owner led to a request
  // to the module.
  EXPECT_TRUE(native_fake::recorder_requests().empty());
  // Nothing records: the module answers false.
  EXPECT_EQ(harness.call("recording_set_paused", {{"paused", true}})->value, "没有正在进行的录音");
  EXPECT_TRUE(harness.call("recording_pending", Json::object())->value.empty());  // no folder yet
}

}  // namespace
}  // namespace zarp::dispatch::testing
