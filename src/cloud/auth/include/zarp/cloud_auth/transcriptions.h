// Recordings transcribed by the cloud: the upload of one finished recording
// as a new transcription job (its job id then noted in the recording's index
// record), and the job requests with which the recordings' own commands poll
// a job and release it. All answer with the backend's status and JSON body.
//
// The recordings folder and its index records belong to the recordings
// module; these functions take the folder from their caller. As with the
// attachments, the blocking steps are split where the cloud account lock is
// taken and freed (see backend_attempt.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"
#include "zarp/cloud_auth/cloud_http.h"
#include "zarp/cloud_auth/session.h"

namespace zarp::cloud_auth {

inline constexpr std::chrono::seconds kRecordingUploadTimeout{150};
inline constexpr std::uintmax_t kMaxRecordingBytes = 67'108'864;
inline constexpr std::string_view kTranscriptionsPath = "/api/v1/transcriptions";
inline constexpr const char* kRecordingInvalid = "无效的录音";
inline constexpr const char* kRecordingFileMissing = "录音文件不存在";

// 32 hexadecimal digits, either case.
bool is_recording_id(std::string_view id);

// The new-job URL, or a job's: CLOUD_INVALID_ROUTE for a job id that is not a
// cloud identifier, or a URL that leaves the backend's origin.
Result<std::string> transcription_url(std::string_view backend_origin, std::optional<std::string_view> job);

// Notes the job in the recording's index record ("<id>.json"), other members
// unchanged and in their order; a missing record is nothing to do, one that
// does not parse is the parser's failure.
Status set_recording_job(const std::filesystem::path& recordings_folder, std::string_view id, std::string_view job);

struct TranscriptionCall {
  std::string owner;
  std::string method;  // POST (upload), GET (poll) or DELETE (release)
  std::string url;
  std::string recording_id;          // the upload's Idempotency-Key
  std::optional<std::string> audio;  // the upload's body
};

// Before the upload's first attempt: the recording read whole, its account's
// URL, the database checked. Nothing to send (answer {413, null}) when the
// file is over the limit.
Result<std::optional<TranscriptionCall>> recording_upload_prepare(std::string owner, std::string id,
                                                                  const std::filesystem::path& recordings_folder);

// Before a job request's first attempt; `method` is GET or DELETE.
Result<TranscriptionCall> transcription_request_prepare(std::string method, std::string owner, std::string job);

// One attempt with the session obtained under the lock: the reply, or nothing
// after a first 401 (one more attempt, the refresh forced). A 413 to the
// upload is answered with no body, unread.
Result<std::optional<CloudReply>> transcription_send(const TranscriptionCall& call, const Session& session, bool last);

// After the upload's reply: a 2xx whose body names the job (`id`, a text)
// notes it in the index record.
Status note_recording_job(const std::filesystem::path& recordings_folder, const TranscriptionCall& call,
                          const CloudReply& reply);

}  // namespace zarp::cloud_auth
