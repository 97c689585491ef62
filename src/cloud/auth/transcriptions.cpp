#include "zarp/cloud_auth/transcriptions.h"

#include <system_error>

#include "zarp/base/fs.h"
#include "zarp/base/json.h"
#include "zarp/cloud_auth/account.h"
#include "zarp/cloud_auth/backend_attempt.h"
#include "zarp/cloud_auth/config.h"
#include "zarp/db/main_database.h"
#include "zarp/net/http.h"

namespace zarp::cloud_auth {

namespace {

// Far above any index record the recorder writes.
constexpr std::size_t kMaxRecordBytes = 1 << 20;

Result<std::string> account_transcription_url(const std::string& owner, std::optional<std::string_view> job) {
  db::sqlite::Connection conn = ZARP_TRY(db::db_open());
  CloudAccount account = ZARP_TRY(cloud_account_load(conn, owner));
  return transcription_url(account.config.backend_url, job);
}

}  // namespace

bool is_recording_id(std::string_view id) {
  if (id.size() != 32) return false;
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

Result<std::string> transcription_url(std::string_view backend_origin, std::optional<std::string_view> job) {
  std::string path(kTranscriptionsPath);
  if (job) {
    if (!is_cloud_identifier(*job)) return fail(FailureCode::cloud_invalid_route);
    path += "/";
    path += *job;
  }
  return cloud_fixed_route(backend_origin, path);
}

Status set_recording_job(const std::filesystem::path& recordings_folder, std::string_view id, std::string_view job) {
  const std::filesystem::path path = recordings_folder / (std::string(id) + ".json");
  Result<std::string> text = read_file(path, kMaxRecordBytes);
  if (!text.ok()) return ok();  // no record: nothing to note
  Json record = ZARP_TRY(parse_json(*text));
  if (!record.is_object()) return fail(json_error_at(*text, 0, "expected a recording record"));
  record["job"] = std::string(job);
  return write_file_atomic(path, dump_json(record));
}

Result<std::optional<TranscriptionCall>> recording_upload_prepare(std::string owner, std::string id,
                                                                  const std::filesystem::path& recordings_folder) {
  if (!is_recording_id(id)) return fail(kRecordingInvalid);
  const std::filesystem::path audio_path = recordings_folder / (id + ".m4a");
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(audio_path, error);
  if (error) return fail(kRecordingFileMissing);
  if (size > kMaxRecordingBytes) return std::optional<TranscriptionCall>();
  Result<std::string> audio = read_file(audio_path, kMaxRecordingBytes);
  if (!audio.ok()) return fail(kRecordingFileMissing);
  std::string url = ZARP_TRY(account_transcription_url(owner, std::nullopt));
  ZARP_TRY(open_cloud_database());
  return std::optional<TranscriptionCall>(
      TranscriptionCall{std::move(owner), "POST", std::move(url), std::move(id), std::move(audio).value()});
}

Result<TranscriptionCall> transcription_request_prepare(std::string method, std::string owner, std::string job) {
  if (method != "GET" && method != "DELETE") return fail(FailureCode::cloud_invalid_route);
  std::string url = ZARP_TRY(account_transcription_url(owner, std::string_view(job)));
  ZARP_TRY(open_cloud_database());
  return TranscriptionCall{std::move(owner), std::move(method), std::move(url), {}, std::nullopt};
}

Result<std::optional<CloudReply>> transcription_send(const TranscriptionCall& call, const Session& session, bool last) {
  const bool upload = call.audio.has_value();
  net::Request request = upload ? cloud_http_request(call.method, call.url, kRecordingUploadTimeout)
                                : cloud_http_request(call.method, call.url);
  set_bearer(request, session.access_token);
  if (upload) {
    request.headers.push_back({"Content-Type", "audio/mp4"});
    request.headers.push_back({"Idempotency-Key", call.recording_id});
    request.body = *call.audio;
  }
  const net::Outcome outcome = cloud_sender()(request);
  // A time-out is a network failure like any other here: the job may exist,
  // and the recordings' own retry decides.
  if (std::holds_alternative<net::TransportFailure>(outcome)) return fail(FailureCode::cloud_network_error);
  const auto& reply = std::get<net::Reply>(outcome);
  ZARP_TRY_STATUS(ensure_still_active(call.owner));
  if (reply.status >= 300 && reply.status < 400) return fail(FailureCode::cloud_invalid_reply);
  if (reply.status == 401 && !last) return std::optional<CloudReply>();
  if (upload && reply.status == 413) return std::optional<CloudReply>(CloudReply{413, nullptr});
  CloudReply read = ZARP_TRY(read_cloud_reply(reply));
  return std::optional<CloudReply>(std::move(read));
}

Status note_recording_job(const std::filesystem::path& recordings_folder, const TranscriptionCall& call,
                          const CloudReply& reply) {
  if (reply.status < 200 || reply.status > 299 || !reply.body.is_object()) return ok();
  auto job = reply.body.find("id");
  if (job == reply.body.end() || !job->is_string()) return ok();
  return set_recording_job(recordings_folder, call.recording_id, job->get<std::string>());
}

}  // namespace zarp::cloud_auth
