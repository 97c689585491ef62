/*
 * Runs the calrelay helper program for reminder requests. Each run first makes sure that a private
 * copy of the program, taken from the folder of the running executable, is installed and current
 * in the data folder. It then starts that copy, sends the payload as JSON on standard input and
 * returns the JSON from standard output, or the text from standard error as the failure.
 */
#include "zarp/calendar/bridge/bridge_launcher.h"

#include <sys/stat.h>

#include <mutex>

#include "zarp/base/child_process.h"
#include "zarp/base/errors.h"
#include "zarp/base/fs.h"
#include "zarp/base/this_executable.h"
#include "zarp/base/utf8.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::calendar::bridge {
namespace {

namespace stdfs = std::filesystem;

// 1 GiB, the most that is read into memory for one copy.
constexpr size_t kMaxProgramBytes = size_t{1} << 30;

// Installation checks and installations of concurrent requests take turns;
// the runs themselves do not.
std::mutex install_mutex;

std::string with_reason(std::string_view prefix, std::string_view reason) {
  return std::string(prefix) + std::string(reason);
}

std::optional<struct timespec> modification_time(const stdfs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_mtim;
}

bool needs_install(const stdfs::path& source, const stdfs::path& installed) {
  std::optional<struct timespec> source_time = modification_time(source);
  std::optional<struct timespec> installed_time = modification_time(installed);
  // A time that cannot be read, as when no copy exists yet, leads to an installation.
  if (!source_time || !installed_time) return true;
  if (source_time->tv_sec != installed_time->tv_sec) return source_time->tv_sec > installed_time->tv_sec;
  // The same time stamp (one clock tick of the file system) cannot tell the
  // copy from a program built right after it: copy again.
  return source_time->tv_nsec >= installed_time->tv_nsec;
}

// Copies the program under a temporary name and renames it into place: a
// run that starts meanwhile finds the old copy or the new one, never a part.
Status install(const stdfs::path& source, const stdfs::path& installed) {
  Result<std::string> bytes = read_file(source, kMaxProgramBytes);
  if (!bytes.ok()) return fail(with_reason(errors::kCopyFailed, bytes.error()));
  // Mode 0700 lets the owner, and nobody else, run the copy.
  Status written = write_file_atomic(installed, *bytes, 0700);
  if (!written.ok()) return fail(with_reason(errors::kCopyFailed, written.error()));
  return ok();
}

Result<stdfs::path> installed_program(const BridgeSetup& setup) {
  // Released on return, before the program is started, so a slow run does not hold up other
  // requests.
  std::lock_guard lock(install_mutex);
  stdfs::path executable = ZARP_TRY(setup.executable);
  stdfs::path folder = executable.parent_path();
  // A bare name such as "zarp-calendar" has an empty parent path, which would make the lookup
  // depend on the working directory.
  if (folder.empty()) return fail(std::string(errors::kNoProgramFolder));
  stdfs::path source = folder / "calrelay";
  if (!stdfs::exists(source)) return fail(std::string(errors::kBridgeNotBuilt));
  if (!setup.data_base) return fail(std::string(errors::kNoHome));

  stdfs::path installed = installed_bridge_path(*setup.data_base, setup.app_identifier);
  int err = 0;
  if (!ensure_private_dir(installed.parent_path(), &err).ok())
    return fail(with_reason(errors::kPrepareFailed, os_error_text(err)));
  // What an installation killed half way left behind.
  Status cleaned = remove_interrupted_writes(installed);
  if (!cleaned.ok()) return fail(with_reason(errors::kPrepareFailed, cleaned.error()));
  if (needs_install(source, installed)) ZARP_TRY_STATUS(install(source, installed));
  return installed;
}

}  // namespace

BridgeSetup this_program_bridge_setup(std::optional<stdfs::path> data_base, std::string app_identifier) {
  BridgeSetup setup;
  // Kept as a result: a failure to find the executable is reported by the first run, not here.
  setup.executable = this_executable();
  setup.data_base = std::move(data_base);
  setup.app_identifier = std::move(app_identifier);
  return setup;
}

stdfs::path installed_bridge_path(const stdfs::path& data_base, std::string_view app_identifier) {
  return data_base / std::string(app_identifier) / "Gatewell" / "calrelay";
}

Result<Json> run_reminders_bridge(const BridgeSetup& setup, std::string_view operation, const Json& payload) {
  std::string command = "reminders-" + std::string(operation);
  stdfs::path program = ZARP_TRY(installed_program(setup));

  Result<ChildProcess> child = ChildProcess::start(program, {command});
  if (!child.ok()) return fail(with_reason(errors::kStartFailed, child.error()));
  // Closing the input gives the program its end of file; one that reads all its input would
  // otherwise wait forever.
  ZARP_TRY_STATUS(child->write_input_and_close(dump_json(payload)));
  Result<ChildOutput> output = child->finish();
  if (!output.ok()) return fail(with_reason(errors::kNoAnswer, output.error()));

  // Standard output counts only after a successful exit, and even then text that is not JSON is a
  // failure.
  if (output->succeeded()) {
    Result<Json> value = parse_json(output->out);
    if (!value.ok()) return fail(with_reason(errors::kUnreadableAnswer, value.error()));
    return value;
  }
  // Invalid UTF-8 is replaced before trimming, so the message is valid text. If only white space
  // was written, a general message takes its place.
  std::string message(trim_unicode_white_space(utf8_lossy(output->err)));
  return fail(message.empty() ? std::string(errors::kBridgeFailed) : message);
}

}  // namespace zarp::calendar::bridge
