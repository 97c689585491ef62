// The recording in progress: one process-wide slot, the one-shot exchange
// with the native recorder (request identifiers from 1, replies matched by
// identifier, a reply after its deadline dropped), and the bodies of
// recording_start, _status, _set_paused, _stop and _cancel. Every recorder
// call is posted to the main thread; the bodies wait without holding a lock
// (start 180 s, stop 600 s), so they run on the blocking pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/recording/recording_index.h"

namespace zarp::recording {

namespace errors {
inline constexpr std::string_view kInvalidTask = "无效的任务";
inline constexpr std::string_view kNoResponse = "录音没有响应";
inline constexpr std::string_view kNothingRecording = "没有正在进行的录音";
inline constexpr std::string_view kChannelClosed = "channel closed";
inline constexpr std::string_view kMainThreadGone = "main thread unavailable";
}  // namespace errors

inline constexpr std::size_t kMaxTaskBytes = 256;

struct RecordingStatus {
  std::string id;
  std::string task_id;
  std::string owner;
  std::string started_at;
  bool paused = false;
  bool system_audio = false;
};
// Keys in the order id, taskId, owner, startedAt, paused, systemAudio.
Json recording_status_json(const RecordingStatus& status);

// "2026-03-01T09:30:00.123Z".
std::string utc_millis_text(std::chrono::system_clock::time_point instant);

using RecorderReplyFunction = void (*)(uint64_t request_id, const char* json);

// Runs a closure on the main thread; false when it cannot.
using MainPost = std::function<bool(std::function<void()>)>;

// The native recorder as the core reaches it; the four calls run on the
// main thread.
struct RecorderPort {
  std::function<void(uint64_t id, const std::string& path, bool system_audio, RecorderReplyFunction reply)> start;
  std::function<bool(bool paused)> set_paused;
  std::function<void(uint64_t id, RecorderReplyFunction reply)> stop;
  std::function<void()> cancel;
  std::chrono::milliseconds start_deadline{std::chrono::seconds(180)};
  std::chrono::milliseconds stop_deadline{std::chrono::seconds(600)};
};

// The reply function given to the recorder; any thread.
extern "C" void recording_recorder_reply(uint64_t request_id, const char* json);
// The identifier the next request will take, and the requests still waiting.
uint64_t next_recorder_request_id();
std::size_t waiting_recorder_requests();

class RecordingSession {
 public:
  // `folder` resolves the recordings folder (its failure is the command's).
  RecordingSession(RecorderPort port, std::function<Result<std::filesystem::path>()> folder);

  Result<Json> start(const MainPost& post, const std::string& task_id, const std::string& owner);
  Json status() const;
  Result<Json> set_paused(const MainPost& post, bool paused);
  Result<Json> stop(const MainPost& post);
  Result<Json> cancel(const MainPost& post, const std::string& id);

  // The recordings folder (not created here).
  Result<RecordingsFolder> recordings() const;

  // At exit: empties the slot; true when a recording was there.
  bool take_recording();

 private:
  Result<Json> request(const MainPost& post, const std::function<void(uint64_t id)>& call,
                       std::chrono::milliseconds deadline);
  Status post_cancel_and_wait(const MainPost& post);
  std::optional<RecordingStatus> take();

  RecorderPort port_;
  std::function<Result<std::filesystem::path>()> folder_;
  mutable std::mutex lock_;
  std::optional<RecordingStatus> slot_;
};

// The cloud layer's transcription request: `method` ("GET" or "DELETE") on
// "/api/v1/transcriptions/<job>" with the owner's session; the service's
// answer {"status","body"} or the cloud layer's failure text.
using TranscriptionRequest =
    std::function<Result<Json>(const std::string& owner, const std::string& method, const std::string& job)>;

// The native module's recorder.
RecorderPort module_recorder_port();
// The program's session over the module's recorder and the data folder's
// "recordings".
RecordingSession& process_recording_session();

}  // namespace zarp::recording
