// Run folders of agent runs, the owner record each one gets once its agent
// has started, and the clean-up of agents that an earlier start of the
// application left running (it quit or crashed mid-run): such an agent is
// stopped only when its owner is gone and the process with its id is still
// the one that was started.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp::agent::folders {

namespace errors {
inline constexpr std::string_view kCannotCreateRunFolder = "无法创建临时目录";
inline constexpr std::string_view kOwnerUnreadable = "运行记录无法读取";
inline constexpr std::string_view kCannotStopLeftover = "无法停止上次遗留的 Agent 进程";
inline constexpr std::string_view kInvalidRunId = "无效的运行 id";
}  // namespace errors

namespace notices {
// {} how many leftover agents were stopped
inline constexpr std::string_view kLeftoversStopped = "已停止 {} 个上次遗留的 Agent 进程";
}  // namespace notices

// Every run folder's name begins with this, followed by the run id.
inline constexpr std::string_view kRunFolderPrefix = "zarp-calendar-agent-";
inline constexpr const char* kOwnerFileName = "owner.json";

// `runtime_dir` is the application's private runtime folder
// (private_runtime_dir); run folders live nowhere else.
std::filesystem::path run_folder_path(const std::filesystem::path& runtime_dir, std::string_view run_id);

// Makes the run folder, new and with mode 0700 from the start: a folder
// that already exists under that name is someone else's and never reused.
Result<std::filesystem::path> run_folder_create(const std::filesystem::path& runtime_dir, std::string_view run_id);

// Whether `run_id` can name a run folder: 1 to 64 ASCII letters or digits.
bool run_id_valid(std::string_view run_id);

// Who started a run's agent, and which process that agent is.
struct Owner {
  uint32_t app_pid = 0;
  uint32_t child_pid = 0;     // also its process group
  std::string child_started;  // process_start_time of the child, as read
};

// Compact JSON: {"appPid":…,"childPid":…,"childStarted":"…"}.
std::string owner_record_text(const Owner& owner);
// The record in any key order, other keys ignored; a missing, repeated or
// mistyped key, a number beyond 32 bits or trailing text fail.
Result<Owner> owner_record_parse(std::string_view text);

// When the process started, as a text that differs for a later process that
// reuses the id (its start in clock ticks after boot); nothing when there is
// no such process.
std::optional<std::string> process_start_time(pid_t pid);

// Records this process as the owner of `child` in the run folder. Without a
// start time for the child, or when the write fails, nothing is written: the
// run goes on without a record.
void owner_record_write(const std::filesystem::path& run_folder, pid_t child);

enum class ReapStatus {
  none,     // no owner record to go by; the folder stays
  owned,    // its owner is this process or still running; the folder stays
  gone,     // owner and agent gone (or the id reused); the folder was removed
  stopped,  // owner gone, its agent's group stopped; the folder was removed
};
std::string_view reap_status_word(ReapStatus status);

// Reaps one run folder. Only a real folder of this user with mode 0700 whose
// owner record is a regular file of this user is looked at; anything else is
// `none` and left alone.
Result<ReapStatus> run_folder_reap(const std::filesystem::path& folder);

// The reap of one run by its id: the status word, kInvalidRunId for an id
// that cannot name a run folder.
Result<std::string> agent_reap(const std::filesystem::path& runtime_dir, std::string_view run_id);

// Reaps every run folder in `runtime_dir` and reports how many leftover
// agents were stopped on `report` (one line, kLeftoversStopped), when any
// were. Runs once per application start, on a thread of its own.
void leftover_cleanup(const std::filesystem::path& runtime_dir, const std::function<void(const std::string&)>& report);

}  // namespace zarp::agent::folders
