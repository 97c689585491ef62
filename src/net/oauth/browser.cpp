#include "zarp/oauth/browser.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "zarp/base/errors.h"
#include "zarp/base/fs.h"

namespace zarp::oauth {

namespace {

// Starts `argv` (argv[0] looked up in PATH) with the user's own umask: the
// browser it may start keeps the user's file modes, not the program's
// private ones. A program that cannot be started gives its errno.
Result<pid_t> spawn_for_user(std::vector<char*> argv) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return fail(os_error_text(errno));
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    return fail(os_error_text(err));
  }
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    restore_user_umask();
    ::execvp(argv[0], argv.data());
    const int err = errno;
    (void)!::write(report[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(report[1]);
  int err = 0;
  ssize_t n = 0;
  do n = ::read(report[0], &err, sizeof err);
  while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof err)) {
    ::waitpid(pid, nullptr, 0);
    return fail(os_error_text(err));
  }
  return pid;
}

}  // namespace

Status open_browser_fallback(const std::string& address) { return open_browser_with("xdg-open", address); }

Status open_browser_with(std::string program, const std::string& address) {
  // xdg-open takes no "--"; an address that looks like an option is refused.
  if (address.empty() || address.front() == '-')
    return fail(std::string(errors::kBrowserUnavailable) + "invalid address");
  auto pid = spawn_for_user({program.data(), const_cast<char*>(address.c_str()), nullptr});
  if (!pid.ok()) return fail(std::string(errors::kBrowserUnavailable) + pid.error());
  std::thread([pid = *pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return ok();
}

Status open_in_browser(const BrowserOpener& shell_opener, const std::string& address) {
  if (shell_opener && shell_opener(address).ok()) return ok();
  return open_browser_fallback(address);
}

}  // namespace zarp::oauth
