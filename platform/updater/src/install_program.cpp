/*
 * Replaces the installed program file and finds the running program's path. install_program
 * accepts a regular file or a path where nothing exists yet, picks the permission bits and leaves
 * the writing to write_file_atomic.
 */
#include "install_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "zarp/base/errors.h"
#include "zarp/base/fs.h"
#include "zarp/updater/errors.h"

namespace zarp::updater {

Status install_program(const std::string& path, std::string_view program) {
  auto failed = [&](const std::string& why) { return fail(format_text(errors::kInstallFailed, {path, why})); };
  if (path.empty()) return failed("the program's path is unknown");
  mode_t mode = 0755;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return failed("not a regular file");
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return failed(os_error_text(errno));
  }
  auto written = write_file_atomic(path, program, mode);
  if (!written) return failed(written.error());
  return ok();
}

std::string running_program_path() {
  std::vector<char> buffer(4096);
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink cuts a long path without an error, so a full buffer counts as failure. The empty
  // result is what install_program rejects as unknown.
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

}  // namespace zarp::updater
