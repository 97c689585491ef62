// Whether WebKit's web process sandbox can start on this machine. WebKitGTK
// runs each web process of a sandboxed context, and the D-Bus proxy beside
// it, under bubblewrap in new PID, IPC, UTS and network namespaces (and, for
// an ordinary user, a new user namespace), and it ends this whole process
// (g_error) when bubblewrap cannot make them: on a kernel or in a container
// that forbids unprivileged user namespaces or mounts, or without bwrap or
// xdg-dbus-proxy. So the plugin views ask first: bubblewrap is run once the
// same way, and only where it starts are their web processes sandboxed.
// Where it cannot, the plugins still run, as before, unsandboxed, and the
// program says so on standard error with bubblewrap's own reason.
#pragma once

#include <string>
#include <string_view>

namespace zarp::plugin_webview {

namespace notices {
// {} bubblewrap's reason
inline constexpr std::string_view kSandboxUnavailable =
    "plugin views run without WebKit's web process sandbox, which cannot start here: {}";
}  // namespace notices

struct SandboxSupport {
  bool usable = false;
  std::string reason;  // when not usable
};

// Runs bubblewrap as WebKit would (at most a few milliseconds, and at most
// 5 s however the system behaves). Blocking: not on the main thread.
SandboxSupport probe_web_process_sandbox();

// The probe above, once per process; the first caller that finds the
// sandbox unusable reports it on standard error.
const SandboxSupport& web_process_sandbox_support();

}  // namespace zarp::plugin_webview
