// The recordings folder ("recordings" in the data folder): per recording the
// audio "<id>.m4a" that the native recorder writes and the record
// "<id>.json" that the core writes (through a temporary file in the folder
// and a rename, so a record is whole or absent). Files untouched for seven days are swept at
// every start.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::recording {

namespace errors {
inline constexpr std::string_view kInvalidRecording = "无效的录音";
}  // namespace errors

inline constexpr std::chrono::seconds kSweepAge{604800};

struct PendingRecording {
  std::string id;
  std::string task_id;
  std::string owner;
  std::string started_at;
  uint64_t duration_ms = 0;
  bool system_audio = false;
  bool incomplete = false;
  std::optional<std::string> job;
  bool transcribed = false;
};

Result<PendingRecording> read_pending_recording(const Json& value);
// Compact, keys in the record's order, `job` always (null when absent).
std::string write_pending_recording(const PendingRecording& record);

// 32 ASCII hexadecimal digits of either case.
bool valid_recording_id(std::string_view id);
// 128 random bits as 32 lower-case hexadecimal digits.
Result<std::string> new_recording_id();

// The folder's place; `data_folder` resolves the data folder.
class RecordingsFolder {
 public:
  explicit RecordingsFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}
  const std::filesystem::path& path() const { return folder_; }

  // "无效的录音" for an identifier that breaks the rule.
  Result<std::filesystem::path> audio_path(std::string_view id) const;
  std::filesystem::path record_path(std::string_view id) const;

  Status write_record(const PendingRecording& record) const;
  // Deletes every entry last modified more than seven days before `now`;
  // errors are ignored, an entry from the future stays.
  void sweep(std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now()) const;

  // Every readable record with a valid identifier, oldest `startedAt` first.
  std::vector<PendingRecording> pending() const;
  Status mark_transcribed(std::string_view id) const;
  Status clear_job(std::string_view id) const;
  Status discard(std::string_view id) const;

 private:
  // The record's text, or nothing when it cannot be read.
  std::optional<std::string> read_record_text(std::string_view id) const;
  Status rewrite_record(std::string_view id, const PendingRecording& record) const;
  std::filesystem::path folder_;
};

// A missing file counts as removed.
Status remove_if_exists(const std::filesystem::path& path);

}  // namespace zarp::recording
