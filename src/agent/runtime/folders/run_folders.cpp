/*
 * Creates run folders, records which process owns each run's agent, and later decides from that
 * record whether a leftover agent may be stopped. owner_record_write() stores both process ids and
 * the child's start time; run_folder_reap() reads them back through read_owner_file() and compares
 * them with the live processes in /proc. agent_reap() does this for one run id, leftover_cleanup()
 * for every matching folder. The record has to be written while the child still runs, because its
 * start time comes from /proc.
 */
#include "zarp/agent/folders/run_folders.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <climits>
#include <fstream>
#include <sstream>
#include <thread>

#include "zarp/agent/folders/private_files.h"
#include "zarp/base/errors.h"
#include "zarp/base/json.h"
#include "zarp/base/record_members.h"

namespace zarp::agent::folders {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr size_t kOwnerFileLimit = 64 * 1024;
// A group gets this long to end after SIGTERM, then kKillGrace after SIGKILL, so one stubborn
// agent can hold up a reap for about five seconds.
constexpr auto kTermGrace = 3s;
constexpr auto kKillGrace = 2s;
constexpr auto kPollInterval = 50ms;

// One table serves both writing and parsing, so the two directions cannot disagree on a key.
constexpr std::array<records::Member<Owner>, 3> kOwnerMembers{{
    {"appPid", records::Presence::required, records::read_field<&Owner::app_pid>,
     records::write_field<&Owner::app_pid>},
    {"childPid", records::Presence::required, records::read_field<&Owner::child_pid>,
     records::write_field<&Owner::child_pid>},
    {"childStarted", records::Presence::required, records::read_field<&Owner::child_started>,
     records::write_field<&Owner::child_started>},
}};
static_assert(records::keys_need_no_escaping(kOwnerMembers));

// The fields of /proc/<pid>/stat after the command name, which may itself
// hold spaces and parentheses: state is the first, the start time the 20th.
std::optional<std::vector<std::string>> stat_fields(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  // Searching from the end copes with a name that contains parentheses: in "42 (a) b) S 1" the
  // last one closes the name, and the fields start at S.
  size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(line.substr(close + 1));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  if (fields.size() < 20) return std::nullopt;
  return fields;
}

// A pid that names one process: 0 and -1 address groups or everything, and
// ids beyond pid_t wrap to negative ones.
bool plausible_pid(uint32_t pid) { return pid > 1 && pid <= static_cast<uint32_t>(INT_MAX); }

// Running: it can be signalled (or exists but is another user's), and it is
// not a zombie that merely waits to be collected.
bool process_exists(uint32_t pid) {
  if (!plausible_pid(pid)) return false;
  pid_t p = static_cast<pid_t>(pid);
  if (::kill(p, 0) != 0 && errno != EPERM) return false;
  std::optional<std::vector<std::string>> fields = stat_fields(p);
  // A process whose stat line cannot be read counts as running, which errs on the side of keeping
  // its folder.
  return !fields || (*fields)[0] != "Z";
}

bool wait_until_gone(uint32_t pid, std::chrono::steady_clock::duration limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Looking before checking the deadline gives at least one look, even with a limit of zero.
    if (!process_exists(pid)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

// The owner record of a run folder, through descriptors so that no link is
// followed: nothing unless the folder is a real 0700 folder of this user and
// its record a regular file of this user.
std::optional<std::string> read_owner_file(const fs::path& folder) {
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return std::nullopt;
  struct stat st {};
  // These checks and the openat below use the same descriptor, so swapping the folder's path in
  // between cannot change which folder is read.
  bool usable =
      ::fstat(dir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
  // O_NONBLOCK keeps a FIFO under this name from blocking the open until a writer appears; the
  // regular file check then rejects it.
  int fd = usable ? ::openat(dir, kOwnerFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
  ::close(dir);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      static_cast<size_t>(st.st_size) <= kOwnerFileLimit) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      if (n == 0) {
        // Text is set only at end of file, so a read error or an oversized file gives nothing
        // instead of a truncated record.
        text = std::move(bytes);
        break;
      }
      bytes.append(buffer, static_cast<size_t>(n));
      // The file may have grown since fstat, so the limit is applied to the bytes actually read
      // too.
      if (bytes.size() > kOwnerFileLimit) break;
    }
  }
  ::close(fd);
  return text;
}

}  // namespace

fs::path run_folder_path(const fs::path& runtime_dir, std::string_view run_id) {
  return runtime_dir / (std::string(kRunFolderPrefix) + std::string(run_id));
}

Result<fs::path> run_folder_create(const fs::path& runtime_dir, std::string_view run_id) {
  fs::path folder = run_folder_path(runtime_dir, run_id);
  // The id is checked before mkdir runs, so an invalid one creates nothing. mkdir itself fails
  // when the name is taken, even by a link.
  if (!run_id_valid(run_id) || ::mkdir(folder.c_str(), 0700) != 0) {
    return fail(std::string(errors::kCannotCreateRunFolder));
  }
  return folder;
}

bool run_id_valid(std::string_view run_id) {
  if (run_id.empty() || run_id.size() > 64) return false;
  for (char c : run_id) {
    // Explicit ranges do not depend on the locale, and they exclude '/' and '.', so an id cannot
    // lead out of the runtime folder.
    bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

std::string owner_record_text(const Owner& owner) {
  std::string out;
  records::write_members<Owner>(out, kOwnerMembers, owner);
  return out;
}

Result<Owner> owner_record_parse(std::string_view text) {
  Result<Json> value = parse_json(text, DuplicateKeys::refuse);
  if (!value.ok() || !value->is_object()) return fail(std::string(errors::kOwnerUnreadable));
  Result<Owner> owner = records::read_record(*value, "Owner", kOwnerMembers);
  if (!owner.ok()) return fail(std::string(errors::kOwnerUnreadable));
  return owner;
}

std::optional<std::string> process_start_time(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  std::optional<std::vector<std::string>> fields = stat_fields(pid);
  if (!fields) return std::nullopt;
  // Index 19 is the 20th field after the name, which is field 22 of the whole line once the pid
  // and the name are counted.
  return (*fields)[19];
}

void owner_record_write(const fs::path& run_folder, pid_t child) {
  std::optional<std::string> started = process_start_time(child);
  if (!started) return;
  Owner owner{static_cast<uint32_t>(::getpid()), static_cast<uint32_t>(child), *started};
  (void)write_private_file(run_folder / kOwnerFileName, owner_record_text(owner));
}

std::string_view reap_status_word(ReapStatus status) {
  switch (status) {
    case ReapStatus::none: return "none";
    case ReapStatus::owned: return "owned";
    case ReapStatus::gone: return "gone";
    case ReapStatus::stopped: return "stopped";
  }
  return "none";
}

Result<ReapStatus> run_folder_reap(const fs::path& folder) {
  std::optional<std::string> text = read_owner_file(folder);
  if (!text) return ReapStatus::none;
  // A record that exists but does not parse is an error rather than none, and the folder stays.
  Owner owner = ZARP_TRY(owner_record_parse(*text));

  // While the owner lives, the agent is still its business, so this comes before any look at the
  // child.
  if (owner.app_pid == static_cast<uint32_t>(::getpid()) || process_exists(owner.app_pid)) return ReapStatus::owned;

  ReapStatus status = ReapStatus::gone;
  const uint32_t child = owner.child_pid;
  // The agent led a group of its own; a process that does not lead one, or
  // leads this process's group, is not it whatever the record says.
  const pid_t group = static_cast<pid_t>(child);
  // The start time catches a reused id: if it differs, no signal is sent and the status stays
  // gone.
  if (process_exists(child) && ::getpgid(group) == group && group != ::getpgrp() &&
      process_start_time(group) == owner.child_started) {
    ::kill(-group, SIGTERM);
    if (!wait_until_gone(child, kTermGrace)) {
      ::kill(-group, SIGKILL);
      // Returning here skips the removal below, so the record remains for a later attempt.
      if (!wait_until_gone(child, kKillGrace)) return fail(std::string(errors::kCannotStopLeftover));
    }
    status = ReapStatus::stopped;
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return status;
}

Result<std::string> agent_reap(const fs::path& runtime_dir, std::string_view run_id) {
  // The id becomes part of a path that may be deleted, so it is checked before the path is built.
  if (!run_id_valid(run_id)) return fail(std::string(errors::kInvalidRunId));
  ReapStatus status = ZARP_TRY(run_folder_reap(run_folder_path(runtime_dir, run_id)));
  return std::string(reap_status_word(status));
}

void leftover_cleanup(const fs::path& runtime_dir, const std::function<void(const std::string&)>& report) {
  std::error_code ec;
  fs::directory_iterator it(runtime_dir, ec);
  if (ec) return;
  size_t stopped = 0;
  for (const fs::directory_entry& entry : it) {
    if (!entry.path().filename().string().starts_with(kRunFolderPrefix)) continue;
    Result<ReapStatus> status = run_folder_reap(entry.path());
    // A folder that fails to reap is passed over, so one bad record does not keep the rest from
    // being handled.
    if (status.ok() && *status == ReapStatus::stopped) ++stopped;
  }
  if (stopped != 0 && report) report(format_text(notices::kLeftoversStopped, {std::to_string(stopped)}));
}

}  // namespace zarp::agent::folders
