/*
 * Connects blocking callers with a recorder that is driven on the main thread and answers through
 * a C callback. Starting and stopping register a waiter under a fresh number, post the recorder
 * call and sleep until the callback fills the waiter or the deadline passes. Pausing and
 * cancelling wait for the posted closure itself, with no deadline. The slot under lock_ holds the
 * recording from a successful start until a stop, cancel, new start or exit takes it out; the
 * table of waiters is process-wide and has its own mutex.
 */
#include "zarp/recording/recording_session.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <future>
#include <map>
#include <memory>

#include "zarp/base/native_reply.h"
#include "zarp/db/main_database.h"
#include "zarp/island/zarp_island.h"

namespace zarp::recording {

namespace fs = std::filesystem;

namespace {

// One waiting request: the reply function fills it once.
struct Waiter {
  // Guards `outcome` alone. Being separate from the table's mutex, it lets other requests register
  // and be answered while this one waits.
  std::mutex mutex;
  std::condition_variable ready;
  // Empty means no reply yet; once set, it may hold either a success or the recorder's failure.
  std::optional<Result<Json>> outcome;
};

// Shared ownership is needed because either side can finish last: a request may give up at its
// deadline just after the callback has taken the waiter out of the table.
struct PendingReplies {
  std::mutex mutex;
  std::map<uint64_t, std::shared_ptr<Waiter>> waiting;
};

// Never destroyed: a mix that ends while the process exits still replies.
PendingReplies& pending_replies() {
  static auto* replies = new PendingReplies;
  return *replies;
}

// Shared by the whole process rather than kept per session, because the number is all the callback
// has to find its waiter.
std::atomic<uint64_t> next_request_id{1};

// Removes the request's entry whatever ends the wait, so that a reply after
// the deadline finds nothing and is dropped.
class PendingEntry {
 public:
  explicit PendingEntry(uint64_t id) : id_(id) {}
  // After a normal reply the callback has already erased the entry, and erasing an absent key does
  // nothing.
  ~PendingEntry() {
    std::lock_guard lock(pending_replies().mutex);
    pending_replies().waiting.erase(id_);
  }
  // A copy's destructor would drop the entry while the request is still waiting, and the reply
  // would be lost.
  PendingEntry(const PendingEntry&) = delete;
  PendingEntry& operator=(const PendingEntry&) = delete;

 private:
  uint64_t id_;
};

// The limit counts bytes, not characters: 85 three-byte UTF-8 characters (255 bytes) fit, 86 do
// not. The same rule serves the task and the owner.
bool task_text_valid(const std::string& text) { return !text.empty() && text.size() <= kMaxTaskBytes; }

// A member that is exactly true.
bool flag(const Json& result, const char* key) {
  // For a non-object, end() merely gives the iterator a value; the repeated is_object() test below
  // keeps it from being used. A missing member, null, 1 or "true" all give false.
  const auto member = result.is_object() ? result.find(key) : result.end();
  return result.is_object() && member != result.end() && member->is_boolean() && member->get<bool>();
}

uint64_t duration_of(const Json& result) {
  if (!result.is_object()) return 0;
  const auto member = result.find("durationMs");
  if (member == result.end()) return 0;
  // A parsed 1500 is returned as it is, while -5 or 1500.0 falls through to 0.
  if (member->is_number_unsigned()) return member->get<uint64_t>();
  return 0;  // negative, fractional or not a number
}

}  // namespace

Json recording_status_json(const RecordingStatus& s) {
  Json out = Json::object();
  out["id"] = s.id;
  out["taskId"] = s.task_id;
  out["owner"] = s.owner;
  out["startedAt"] = s.started_at;
  out["paused"] = s.paused;
  out["systemAudio"] = s.system_audio;
  return out;
}

std::string utc_millis_text(std::chrono::system_clock::time_point instant) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count();
  // Rounds down also before 1970, so that the milliseconds stay within 0 to 999. For -1 ms the
  // seconds are (-1 - 999) / 1000 = -1 and the rest is 999, giving 23:59:59.999 on the last day of
  // 1969; for 1500 ms they are 1 and 500.
  const std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  const int millis = static_cast<int>(ms - static_cast<int64_t>(seconds) * 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
  return text;
}

extern "C" void recording_recorder_reply(uint64_t request_id, const char* json) {
  if (json == nullptr) return;  // the waiter reaches its deadline
  // Decoded before any lock is taken, so the table is held just for the lookup.
  Result<Json> outcome = native_reply_outcome(json);
  std::shared_ptr<Waiter> waiter;
  {
    std::lock_guard lock(pending_replies().mutex);
    auto found = pending_replies().waiting.find(request_id);
    if (found == pending_replies().waiting.end()) return;  // after its deadline
    // Finding and erasing under one lock means a request is claimed once; a second reply with the
    // same number finds nothing.
    waiter = found->second;
    pending_replies().waiting.erase(found);
  }
  {
    // Setting the outcome under the waiter's mutex prevents a lost wake-up between the waiting
    // thread's check and its sleep.
    std::lock_guard lock(waiter->mutex);
    waiter->outcome = std::move(outcome);
  }
  waiter->ready.notify_all();
}

// Reads the counter without reserving the number, so another thread's request may take it first.
uint64_t next_recorder_request_id() { return next_request_id.load(); }

std::size_t waiting_recorder_requests() {
  std::lock_guard lock(pending_replies().mutex);
  return pending_replies().waiting.size();
}

RecordingSession::RecordingSession(RecorderPort port, std::function<Result<fs::path>()> folder)
    : port_(std::move(port)), folder_(std::move(folder)) {}

Result<Json> RecordingSession::request(const MainPost& post, const std::function<void(uint64_t id)>& call,
                                       std::chrono::milliseconds deadline) {
  const uint64_t id = next_request_id.fetch_add(1);
  auto waiter = std::make_shared<Waiter>();
  {
    std::lock_guard lock(pending_replies().mutex);
    // Registered before posting, because the reply may arrive before post() has even returned.
    pending_replies().waiting[id] = waiter;
  }
  // Declared before the waiter's lock and therefore destroyed after it, so the table's mutex is
  // never taken while the waiter's is held.
  PendingEntry entry(id);
  // The closure holds its own copy of `call`, since it may run after this function has returned at
  // the deadline.
  if (!post([call, id] { call(id); })) return fail(std::string(errors::kMainThreadGone));
  std::unique_lock lock(waiter->mutex);
  // The predicate covers spurious wake-ups and also a reply that came before the wait began.
  if (!waiter->ready.wait_for(lock, deadline, [&] { return waiter->outcome.has_value(); }))
    return fail(std::string(errors::kNoResponse));
  return std::move(*waiter->outcome);
}

Status RecordingSession::post_cancel_and_wait(const MainPost& post) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> acknowledged = done->get_future();
  auto cancel = port_.cancel;
  if (!post([cancel, done] {
        cancel();
        done->set_value();
      }))
    return fail(std::string(errors::kMainThreadGone));
  try {
    acknowledged.get();
  } catch (const std::future_error&) {
    return fail(std::string(errors::kChannelClosed));
  }
  return ok();
}

// Reads and empties in one locked step, so of two concurrent callers just one receives the
// recording.
std::optional<RecordingStatus> RecordingSession::take() {
  std::lock_guard lock(lock_);
  return std::exchange(slot_, std::nullopt);
}

Result<Json> RecordingSession::start(const MainPost& post, const std::string& task_id, const std::string& owner) {
  // Input, folder, identifier and path are all settled before the slot is touched, so a failure in
  // any of them leaves a running recording undisturbed.
  if (!task_text_valid(task_id) || !task_text_valid(owner)) return fail(std::string(errors::kInvalidTask));
  const fs::path folder = ZARP_TRY(folder_());
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail(error.message());
  const RecordingsFolder recordings(folder);
  recordings.sweep();

  RecordingStatus status;
  status.id = ZARP_TRY(new_recording_id());
  status.task_id = task_id;
  status.owner = owner;
  status.started_at = utc_millis_text(std::chrono::system_clock::now());
  const fs::path audio = ZARP_TRY(recordings.audio_path(status.id));

  // A start while a recording runs discards it: audio deleted, no record.
  if (take()) ZARP_TRY_STATUS(post_cancel_and_wait(post));

  auto start = port_.start;
  Result<Json> started = request(
      post, [start, path = audio.string()](uint64_t id) { start(id, path, true, recording_recorder_reply); },
      port_.start_deadline);
  if (!started) {
    // A recorder that starts late (after its permission prompt) is stopped
    // and its file deleted.
    if (started.error() == errors::kNoResponse) post(port_.cancel);
    return started.failure();
  }
  // The request asks for system audio, but the status keeps what the recorder reports it got.
  status.system_audio = flag(*started, "systemAudio");
  {
    // Filled after the recorder has confirmed, so status() does not show this recording while the
    // start is still waiting.
    std::lock_guard lock(lock_);
    slot_ = status;
  }
  return recording_status_json(status);
}

Json RecordingSession::status() const {
  std::lock_guard lock(lock_);
  return slot_ ? recording_status_json(*slot_) : Json(nullptr);
}

Result<Json> RecordingSession::set_paused(const MainPost& post, bool paused) {
  auto answered = std::make_shared<std::promise<bool>>();
  std::future<bool> result = answered->get_future();
  auto set = port_.set_paused;
  if (!post([set, paused, answered] { answered->set_value(set(paused)); }))
    return fail(std::string(errors::kMainThreadGone));
  bool recording = false;
  try {
    recording = result.get();
  } catch (const std::future_error&) {
    return fail(std::string(errors::kChannelClosed));
  }
  if (!recording) return fail(std::string(errors::kNothingRecording));
  // The recorder has agreed by now, but stop or cancel may have emptied the slot during the wait,
  // hence the test.
  std::lock_guard lock(lock_);
  if (slot_) slot_->paused = paused;
  return Json(nullptr);
}

Result<Json> RecordingSession::stop(const MainPost& post) {
  // Emptying the slot first makes a second stop fail at once instead of asking the recorder twice.
  // It is not refilled if the request fails, and no record is written then.
  const std::optional<RecordingStatus> taken = take();
  if (!taken) return fail(std::string(errors::kNothingRecording));
  auto stop = port_.stop;
  const Json result = ZARP_TRY(request(
      post, [stop](uint64_t id) { stop(id, recording_recorder_reply); }, port_.stop_deadline));

  PendingRecording record;
  record.id = taken->id;
  record.task_id = taken->task_id;
  record.owner = taken->owner;
  record.started_at = taken->started_at;
  record.duration_ms = duration_of(result);
  record.system_audio = flag(result, "systemAudio");
  record.incomplete = flag(result, "incomplete");
  // The audio is already finished here, so a folder or write failure is only logged and the caller
  // still gets the identifier and duration.
  Result<fs::path> folder = folder_();
  const Status written = folder ? RecordingsFolder(*folder).write_record(record) : Status(folder.failure());
  if (!written) std::fprintf(stderr, "recording record: %s\n", written.error().c_str());

  Json out = Json::object();
  out["id"] = record.id;
  out["durationMs"] = record.duration_ms;
  out["systemAudio"] = record.system_audio;
  out["incomplete"] = record.incomplete;
  return out;
}

Result<Json> RecordingSession::cancel(const MainPost& post, const std::string& id) {
  bool taken = false;
  {
    std::lock_guard lock(lock_);
    // An identifier that no longer matches leaves the current recording running, and the call
    // still succeeds with null.
    if (slot_ && slot_->id == id) {
      slot_.reset();
      taken = true;
    }
  }
  if (taken) ZARP_TRY_STATUS(post_cancel_and_wait(post));
  return Json(nullptr);
}

// Clears the slot alone; the recorder is not told from here.
bool RecordingSession::take_recording() { return take().has_value(); }

Result<RecordingsFolder> RecordingSession::recordings() const {
  fs::path folder = ZARP_TRY(folder_());
  return RecordingsFolder(std::move(folder));
}

RecorderPort module_recorder_port() {
  RecorderPort port;
  port.start = [](uint64_t id, const std::string& path, bool system_audio, RecorderReplyFunction reply) {
    // The pointer is good only as long as the string held by the posted closure.
    zarp_recorder_start(id, path.c_str(), system_audio, reply);
  };
  port.set_paused = [](bool paused) { return zarp_recorder_set_paused(paused); };
  port.stop = [](uint64_t id, RecorderReplyFunction reply) { zarp_recorder_stop(id, reply); };
  port.cancel = [] { zarp_recorder_cancel(); };
  return port;
}

// Built on the first call, which C++ makes thread-safe for a local static. The folder is resolved
// anew at each use, so one failure is not remembered.
RecordingSession& process_recording_session() {
  static RecordingSession session(module_recorder_port(), []() -> Result<fs::path> {
    const fs::path data = ZARP_TRY(db::app_support_dir());
    return data / "recordings";
  });
  return session;
}

}  // namespace zarp::recording
