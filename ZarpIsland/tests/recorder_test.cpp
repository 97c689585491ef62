// The recorder's lifecycle over a stand-in audio system: one recording at a
// time, the generation that drops a start whose prompt outlived a cancel,
// system audio falling back to the microphone, the stop reply's flags and
// which files remain.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "recorder/recorder.h"
#include "recorder/recorder_texts.h"
#include "zarp/base/json.h"

namespace zarp::recorder {
namespace {

namespace fs = std::filesystem;

std::mutex replies_lock;
std::map<uint64_t, Json> replies;

void take_reply(uint64_t id, const char* json) {
  auto parsed = parse_json(json);
  std::lock_guard lock(replies_lock);
  replies[id] = parsed ? *parsed : Json("unparsable");
}

Json reply_of(uint64_t id) {
  std::lock_guard lock(replies_lock);
  auto it = replies.find(id);
  return it == replies.end() ? Json() : it->second;
}

// A track file on disk that counts frames; `fail_writes` makes writes fail.
class DiskTrackFile final : public TrackFile {
 public:
  explicit DiskTrackFile(const std::string& path, bool fail_writes) : out_(path), fail_(fail_writes) {}
  bool write(std::span<const float>, int64_t) override { return !fail_; }
  void close() override { out_.close(); }

 private:
  std::ofstream out_;
  bool fail_;
};

class StandInTrack final : public CaptureTrack {
 public:
  StandInTrack(const std::string& path, bool fail_writes, bool* stopped)
      : writer_(std::make_unique<DiskTrackFile>(path, fail_writes)), stopped_(stopped) {}
  void stop() override {
    *stopped_ = true;
    writer_.close();
  }
  const TrackWriter& writer() const override { return writer_; }
  bool interrupted() const override { return interrupted_; }
  TrackWriter writer_;
  bool interrupted_ = false;
  bool* stopped_;
};

struct StandInBackend final : RecorderBackend {
  MicrophoneAccess access = MicrophoneAccess::authorized;
  std::vector<std::function<void(bool)>> prompts;
  bool microphone_fails = false;
  bool system_fails = false;
  bool system_writes = true;
  bool writes_fail = false;
  bool interrupt_microphone = false;
  bool microphone_stopped = false;
  bool system_stopped = false;
  std::shared_ptr<RecordingGate> gate;
  Result<int64_t> mix_result = int64_t{1500};
  std::vector<std::string> mixed_sources;

  MicrophoneAccess microphone_access() override { return access; }
  void request_microphone_access(std::function<void(bool)> answer) override { prompts.push_back(std::move(answer)); }
  Result<std::unique_ptr<CaptureTrack>> start_microphone(const std::string& path,
                                                         std::shared_ptr<RecordingGate> g) override {
    if (microphone_fails) return fail(std::string(texts::kNoMicrophone));
    gate = g;
    auto track = std::make_unique<StandInTrack>(path, writes_fail, &microphone_stopped);
    track->writer_.write({}, 160);
    track->interrupted_ = interrupt_microphone;
    return std::unique_ptr<CaptureTrack>(std::move(track));
  }
  Result<std::unique_ptr<CaptureTrack>> start_system_audio(const std::string& path,
                                                           std::shared_ptr<RecordingGate>) override {
    std::ofstream(path) << "partial";  // a failed start may leave its file behind
    if (system_fails) return fail(std::string(texts::kNoSystemCapture) + "（-3）");
    auto track = std::make_unique<StandInTrack>(path, false, &system_stopped);
    if (system_writes) track->writer_.write({}, 480);
    return std::unique_ptr<CaptureTrack>(std::move(track));
  }
  Result<int64_t> mix(const std::vector<std::string>& sources, const std::string& output) override {
    mixed_sources = sources;
    std::ofstream(output) << "aac";
    return mix_result;
  }
};

class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("zarp-recorder-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    output = (dir / "rec.m4a").string();
    std::lock_guard lock(replies_lock);
    replies.clear();
  }
  void TearDown() override { fs::remove_all(dir); }
  std::vector<std::string> files() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir;
  std::string output;
  std::shared_ptr<StandInBackend> backend = std::make_shared<StandInBackend>();
};

TEST_F(RecorderTest, TrackFilesLieBesideTheOutput) {
  EXPECT_EQ(microphone_track_path("/d/rec.m4a"), "/d/rec.microphone.caf");
  EXPECT_EQ(system_track_path("/d/rec.m4a"), "/d/rec.system.caf");
}

TEST_F(RecorderTest, OneRecordingAtATime) {
  Recorder recorder(backend);
  recorder.start(1, output, true, take_reply);
  EXPECT_EQ(reply_of(1), Json::parse(R"({"systemAudio":true})"));
  const int64_t generation = recorder.generation();
  recorder.start(2, output, true, take_reply);
  EXPECT_EQ(reply_of(2)["error"], texts::kAlreadyRecording);
  EXPECT_EQ(recorder.generation(), generation);
}

TEST_F(RecorderTest, SystemAudioFailureRecordsTheMicrophoneAlone) {
  backend->system_fails = true;
  Recorder recorder(backend);
  recorder.start(1, output, true, take_reply);
  EXPECT_EQ(reply_of(1), Json::parse(R"({"systemAudio":false})"));
  EXPECT_EQ(files(), std::vector<std::string>{"rec.microphone.caf"});
  recorder.stop(2, take_reply);
  recorder.wait_for_mixes();
  EXPECT_EQ(backend->mixed_sources, std::vector<std::string>{(dir / "rec.microphone.caf").string()});
}

TEST_F(RecorderTest, AFailedMicrophoneStartLeavesNothing) {
  backend->microphone_fails = true;
  Recorder recorder(backend);
  recorder.start(1, output, true, take_reply);
  EXPECT_EQ(reply_of(1)["error"], texts::kNoMicrophone);
  EXPECT_FALSE(recorder.recording());
  EXPECT_TRUE(files().empty());
}

TEST_F(RecorderTest, StopMixesAndReportsTheTracksFlags) {
  struct Case {
    const char* name;
    bool system_writes, writes_fail, interrupt;
    bool system_audio, incomplete;
  };
  for (const Case& c :
       {Case{"clean", true, false, false, true, false}, Case{"silent system track", false, false, false, false, false},
        Case{"failed write", true, true, false, true, true}, Case{"lost microphone", true, false, true, true, true}}) {
    auto b = std::make_shared<StandInBackend>();
    b->system_writes = c.system_writes;
    b->writes_fail = c.writes_fail;
    b->interrupt_microphone = c.interrupt;
    Recorder recorder(b);
    recorder.start(1, output, true, take_reply);
    recorder.stop(2, take_reply);
    EXPECT_FALSE(recorder.recording());
    recorder.wait_for_mixes();
    EXPECT_TRUE(b->microphone_stopped && b->system_stopped) << c.name;
    const Json expected = {
        {"path", output}, {"durationMs", 1500}, {"systemAudio", c.system_audio}, {"incomplete", c.incomplete}};
    EXPECT_EQ(reply_of(2), expected) << c.name;
    EXPECT_EQ(files(), std::vector<std::string>{"rec.m4a"}) << c.name;
    fs::remove(output);
  }
}

TEST_F(RecorderTest, RecordingsOneAfterAnotherEachReply) {
  Recorder recorder(backend);
  for (uint64_t id = 1; id <= 6; id += 2) {
    recorder.start(id, output, false, take_reply);
    recorder.stop(id + 1, take_reply);
  }
  recorder.wait_for_mixes();
  for (uint64_t id = 2; id <= 6; id += 2) EXPECT_EQ(reply_of(id)["durationMs"], 1500) << id;
}

TEST_F(RecorderTest, AFailedMixLeavesNoFile) {
  backend->mix_result = fail(std::string(texts::kEmptyRecording));
  Recorder recorder(backend);
  recorder.start(1, output, true, take_reply);
  recorder.stop(2, take_reply);
  recorder.wait_for_mixes();
  EXPECT_EQ(reply_of(2)["error"], texts::kEmptyRecording);
  EXPECT_TRUE(files().empty());
}

TEST_F(RecorderTest, StopAndPauseWithNothingRecording) {
  Recorder recorder(backend);
  EXPECT_FALSE(recorder.set_paused(true));
  recorder.stop(7, take_reply);
  EXPECT_EQ(reply_of(7)["error"], texts::kNothingRecording);
  recorder.start(1, output, false, take_reply);
  EXPECT_TRUE(recorder.set_paused(true));
  EXPECT_TRUE(backend->gate->paused());
  EXPECT_TRUE(recorder.set_paused(false));
  EXPECT_FALSE(backend->gate->paused());
}

TEST_F(RecorderTest, CancelStopsAndDeletesEverything) {
  Recorder recorder(backend);
  const int64_t before = recorder.generation();
  recorder.cancel();
  EXPECT_EQ(recorder.generation(), before + 1);
  recorder.start(1, output, true, take_reply);
  std::ofstream(output) << "half";
  recorder.cancel();
  EXPECT_FALSE(recorder.recording());
  EXPECT_TRUE(backend->microphone_stopped && backend->system_stopped);
  EXPECT_TRUE(files().empty());
}

TEST_F(RecorderTest, APromptAnsweredAfterACancelStartsNothing) {
  backend->access = MicrophoneAccess::not_determined;
  Recorder recorder(backend);
  recorder.start(1, output, false, take_reply);
  recorder.stop(2, take_reply);
  EXPECT_EQ(reply_of(2)["error"], texts::kNothingRecording);
  recorder.cancel();
  backend->prompts.at(0)(true);
  EXPECT_EQ(reply_of(1)["error"], texts::kCancelled);
  EXPECT_FALSE(recorder.recording());
}

TEST_F(RecorderTest, TwoStartsDuringThePromptKeepTheSecond) {
  backend->access = MicrophoneAccess::not_determined;
  Recorder recorder(backend);
  recorder.start(1, output, false, take_reply);
  recorder.start(2, output, false, take_reply);
  backend->prompts.at(0)(true);
  EXPECT_EQ(reply_of(1)["error"], texts::kCancelled);
  backend->prompts.at(1)(true);
  EXPECT_EQ(reply_of(2), Json::parse(R"({"systemAudio":false})"));
  EXPECT_TRUE(recorder.recording());
}

TEST_F(RecorderTest, ARefusedPromptIsMicrophoneDenied) {
  backend->access = MicrophoneAccess::not_determined;
  Recorder recorder(backend);
  recorder.start(1, output, false, take_reply);
  backend->prompts.at(0)(false);
  EXPECT_EQ(reply_of(1)["error"], texts::kMicrophoneDenied);
  backend->access = MicrophoneAccess::denied;
  recorder.start(2, output, false, take_reply);
  EXPECT_EQ(reply_of(2)["error"], texts::kMicrophoneDenied);
}

}  // namespace
}  // namespace zarp::recorder
