/*
 * Hands a web address to the user's browser. An opener supplied by the caller is tried first; when
 * it is unset or fails, xdg-open is started as a child process. Success from that second path
 * means only that the child was started, since its exit status is not passed on.
 */
#include "zarp/oauth/browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#include <vector>

#include "zarp/base/errors.h"

extern char** environ;

namespace zarp::oauth {

Status open_browser_fallback(const std::string& address) {
  // xdg-open takes no "--"; an address that looks like an option is refused.
  if (address.empty() || address.front() == '-')
    return fail(std::string(errors::kBrowserUnavailable) + "invalid address");
  std::string program = "xdg-open";
  // The address is one argv entry and no shell is involved, so characters such as "&" or "?" in it
  // need no quoting. The cast is there because argv takes non-const pointers; program and address
  // must both outlive the spawn call, and the list must end in a null pointer.
  std::vector<char*> argv{program.data(), const_cast<char*>(address.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, so rc and not errno is turned into text.
  int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return fail(std::string(errors::kBrowserUnavailable) + os_error_text(rc));
  // The child has to be waited for or it would stay a zombie until this process ends. A detached
  // thread does it so that the caller is not held up, and it takes pid by copy because this
  // function returns first.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return ok();
}

Status open_in_browser(const BrowserOpener& shell_opener, const std::string& address) {
  // The opener's own error is dropped here: when both ways fail, the caller sees only the error of
  // the fallback.
  if (shell_opener && shell_opener(address).ok()) return ok();
  return open_browser_fallback(address);
}

}  // namespace zarp::oauth
