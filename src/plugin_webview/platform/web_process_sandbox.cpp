/*
 * Finds out whether web processes can run in bubblewrap's sandbox by trying it: both helper
 * programs must be executable, then bubblewrap runs /bin/true in new namespaces. The first step
 * that fails gives the reason in the returned SandboxSupport. web_process_sandbox_support() keeps
 * the first answer for the life of the process.
 */
#include "zarp/plugin_webview/web_process_sandbox.h"

#include <unistd.h>

#include <cstdio>

#include "zarp/base/child_process.h"
#include "zarp/base/errors.h"

namespace zarp::plugin_webview {
namespace {

// Where WebKitGTK looks for them (its build settings on Debian).
constexpr const char* kBubblewrap = "/usr/bin/bwrap";
constexpr const char* kDbusProxy = "/usr/bin/xdg-dbus-proxy";
constexpr std::chrono::seconds kProbeLimit{5};

// Takes the text by value to trim it in place: "a\nb\n" gives "b", a text without a line break
// comes back whole, an empty one stays empty.
std::string last_line(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  const std::size_t end = text.rfind('\n');
  return end == std::string::npos ? text : text.substr(end + 1);
}

}  // namespace

SandboxSupport probe_web_process_sandbox() {
  for (const char* program : {kBubblewrap, kDbusProxy})
    if (::access(program, X_OK) != 0) return {false, std::string(program) + ": " + os_error_text(errno)};
  // The namespaces WebKit asks bubblewrap for, around a program that only ends.
  ChildSpec spec;
  spec.program = kBubblewrap;
  spec.args = {"--unshare-pid",
               "--unshare-ipc",
               "--unshare-uts",
               "--unshare-net",
               "--die-with-parent",
               "--ro-bind",
               "/",
               "/",
               "--",
               "/bin/true"};
  spec.input_from_null = true;
  auto child = ChildProcess::start(spec);
  if (!child.ok()) return {false, std::string(kBubblewrap) + ": " + child.error()};
  auto done = child->finish(ChildDeadline{std::chrono::steady_clock::now() + kProbeLimit});
  if (!done.ok()) return {false, std::string(kBubblewrap) + ": " + done.error()};
  if (done->timed_out) return {false, std::string(kBubblewrap) + " did not end"};
  if (!done->succeeded()) {
    const std::string said = last_line(done->err);
    return {false, said.empty() ? std::string(kBubblewrap) + " failed" : said};
  }
  return {true, ""};
}

const SandboxSupport& web_process_sandbox_support() {
  // A function-local static is set up once even when several threads ask together: the others wait
  // for the probe, and the notice is printed at most once.
  static const SandboxSupport support = [] {
    SandboxSupport found = probe_web_process_sandbox();
    if (!found.usable) std::fprintf(stderr, "%s\n", format_text(notices::kSandboxUnavailable, {found.reason}).c_str());
    return found;
  }();
  return support;
}

}  // namespace zarp::plugin_webview
