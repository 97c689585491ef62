/*
 * Turns recording records into JSON text and back through one member table, and manages the folder
 * where they lie beside their audio. File names are formed from an identifier, so that identifier
 * is checked before it reaches a path wherever it comes in as an argument to a marking, clearing
 * or discarding call. Those calls and the listing read a file through a size limit and the parser;
 * a change goes back as a complete new file. The folder object holds nothing but its path, so each
 * call sees the disk as it is at that moment.
 */
#include "zarp/recording/recording_index.h"

#include <algorithm>
#include <fstream>

#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"
#include "zarp/base/fs.h"
#include "zarp/base/record_members.h"

namespace zarp::recording {

namespace fs = std::filesystem;

namespace {

using records::Presence;

// One table drives both reading and writing, and its order is the key order of the written text. A
// missing required member fails the read, while a defaulted one keeps the struct's initial value,
// so a record without "job" and "transcribed" reads as no job and false. A new member needs the
// array size raised, and Presence::defaulted if files already on disk are still to load.
constexpr std::array<records::Member<PendingRecording>, 9> kMembers{{
    {"id", Presence::required, records::read_field<&PendingRecording::id>, records::write_field<&PendingRecording::id>},
    {"taskId", Presence::required, records::read_field<&PendingRecording::task_id>,
     records::write_field<&PendingRecording::task_id>},
    {"owner", Presence::required, records::read_field<&PendingRecording::owner>,
     records::write_field<&PendingRecording::owner>},
    {"startedAt", Presence::required, records::read_field<&PendingRecording::started_at>,
     records::write_field<&PendingRecording::started_at>},
    {"durationMs", Presence::required, records::read_field<&PendingRecording::duration_ms>,
     records::write_field<&PendingRecording::duration_ms>},
    {"systemAudio", Presence::required, records::read_field<&PendingRecording::system_audio>,
     records::write_field<&PendingRecording::system_audio>},
    {"incomplete", Presence::required, records::read_field<&PendingRecording::incomplete>,
     records::write_field<&PendingRecording::incomplete>},
    {"job", Presence::defaulted, records::read_field<&PendingRecording::job>,
     records::write_nullable<&PendingRecording::job>},
    {"transcribed", Presence::defaulted, records::read_field<&PendingRecording::transcribed>,
     records::write_field<&PendingRecording::transcribed>},
}};
static_assert(records::keys_need_no_escaping(kMembers));

// The record file of a recording is small; anything larger is not ours.
constexpr std::size_t kMaxRecordBytes = 64 * 1024;

// Asks for one byte more than the limit, so 65536 bytes pass and 65537 are refused without a
// separate size query. A shorter file ends the read with the eof and fail bits set, which is
// normal here; hence only bad() counts as an error and gcount() gives the true length. An empty
// file yields an empty string, not nullopt.
std::optional<std::string> read_small_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(kMaxRecordBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad() || in.gcount() > static_cast<std::streamsize>(kMaxRecordBytes)) return std::nullopt;
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// Broken JSON and a missing member both come back as a failure, which pending() skips over and the
// marking calls pass on.
Result<PendingRecording> parse_record(const std::string& text) {
  Json value = ZARP_TRY(parse_json(text));
  return read_pending_recording(value);
}

}  // namespace

Result<PendingRecording> read_pending_recording(const Json& value) {
  return records::read_record(value, "PendingRecording", kMembers);
}

std::string write_pending_recording(const PendingRecording& record) {
  std::string out;
  records::write_members<PendingRecording>(out, kMembers, record);
  return out;
}

// Because the identifier becomes part of a file name, this rule also keeps separators and dots out
// of the path.
bool valid_recording_id(std::string_view id) {
  return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// 16 bytes at two digits each give the 32 that valid_recording_id demands.
Result<std::string> new_recording_id() {
  std::string bytes = ZARP_TRY(random_bytes(16));
  return to_hex(bytes);
}

Result<fs::path> RecordingsFolder::audio_path(std::string_view id) const {
  if (!valid_recording_id(id)) return fail(std::string(errors::kInvalidRecording));
  return folder_ / (std::string(id) + ".m4a");
}

// Does no check of its own: the identifier must already have passed valid_recording_id, either
// directly as in clear_job or through audio_path as in mark_transcribed and discard.
fs::path RecordingsFolder::record_path(std::string_view id) const { return folder_ / (std::string(id) + ".json"); }

Status RecordingsFolder::write_record(const PendingRecording& record) const {
  return write_file_atomic(record_path(record.id), write_pending_recording(record));
}

Status RecordingsFolder::rewrite_record(std::string_view id, const PendingRecording& record) const {
  // Back into the file it came from, whatever identifier it holds.
  return write_file_atomic(record_path(id), write_pending_recording(record));
}

// Age is judged per entry, whatever its name, so audio and record can go at different times. The
// comparison is strict: an entry exactly 604800 seconds old stays. A directory that is not empty
// also stays, since fs::remove does not recurse.
void RecordingsFolder::sweep(fs::file_time_type now) const {
  std::error_code error;
  fs::directory_iterator entries(folder_, error);
  if (error) return;
  for (const fs::directory_entry& entry : entries) {
    // A separate error code per entry lets one unreadable file be passed over without ending the
    // sweep.
    std::error_code ignored;
    const fs::file_time_type modified = entry.last_write_time(ignored);
    if (ignored) continue;
    if (modified < now && now - modified > kSweepAge) fs::remove(entry.path(), ignored);
  }
}

std::vector<PendingRecording> RecordingsFolder::pending() const {
  std::vector<PendingRecording> found;
  std::error_code error;
  fs::directory_iterator entries(folder_, error);
  if (error) return found;
  for (const fs::directory_entry& entry : entries) {
    // The extension is the last part only, so a leftover "x.json.tmp" counts as ".tmp" and is not
    // read.
    if (entry.path().extension() != ".json") continue;
    const std::optional<std::string> text = read_small_file(entry.path());
    if (!text) continue;
    Result<PendingRecording> record = parse_record(*text);
    // The identifier checked is the one inside the text; the file's own name is not compared with
    // it.
    if (!record || !valid_recording_id(record->id)) continue;
    found.push_back(std::move(record).value());
  }
  // Comparing text orders by time because utc_millis_text writes fixed-width UTC with the largest
  // unit first. Equal times keep the order in which the directory gave them.
  std::stable_sort(found.begin(), found.end(),
                   [](const PendingRecording& a, const PendingRecording& b) { return a.started_at < b.started_at; });
  return found;
}

std::optional<std::string> RecordingsFolder::read_record_text(std::string_view id) const {
  return read_small_file(record_path(id));
}

// The audio goes first: if it cannot be deleted, the call fails and the record stays unmarked.
// Without a readable record file there is nothing to mark, which counts as success.
Status RecordingsFolder::mark_transcribed(std::string_view id) const {
  const fs::path audio = ZARP_TRY(audio_path(id));
  ZARP_TRY_STATUS(remove_if_exists(audio));
  const std::optional<std::string> text = read_record_text(id);
  if (!text) return ok();
  PendingRecording record = ZARP_TRY(parse_record(*text));
  record.transcribed = true;
  return rewrite_record(id, record);
}

// Leaves the audio alone and so never calls audio_path, which is why it checks the identifier
// itself.
Status RecordingsFolder::clear_job(std::string_view id) const {
  if (!valid_recording_id(id)) return fail(std::string(errors::kInvalidRecording));
  const std::optional<std::string> text = read_record_text(id);
  if (!text) return ok();
  PendingRecording record = ZARP_TRY(parse_record(*text));
  record.job.reset();
  return rewrite_record(id, record);
}

// Removing the record last keeps the recording listed when its audio cannot be deleted, so discard
// can be called again.
Status RecordingsFolder::discard(std::string_view id) const {
  const fs::path audio = ZARP_TRY(audio_path(id));
  ZARP_TRY_STATUS(remove_if_exists(audio));
  return remove_if_exists(record_path(id));
}

Status remove_if_exists(const fs::path& path) {
  std::error_code error;
  fs::remove(path, error);
  if (error && error != std::errc::no_such_file_or_directory) return fail(error.message());
  return ok();
}

}  // namespace zarp::recording
