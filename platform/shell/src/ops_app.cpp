// `plugin:app|*`: facts about the running application.
#include "op_args.h"
#include "shell_app.h"
#include "shell_errors.h"
#include "shell_ops.h"

namespace zarp::shell {

// The shell's own version (reported by `plugin:app|shell_version`).
inline constexpr std::string_view kShellVersion = "0.1.0";

bool run_app_op(ShellApp& app, std::string_view op, Call& call) {
  auto& r = *call.responder;
  if (op == "version") r.resolve(app.config.version);
  else if (op == "name") r.resolve(app.config.product_name);
  else if (op == "identifier") r.resolve(app.config.identifier);
  else if (op == "shell_version") r.resolve(std::string(kShellVersion));
  else if (op == "bundle_type") r.resolve(Json());  // a plain executable: no bundle
  else if (op == "supports_multiple_windows") r.resolve(true);
  else if (op == "register_listener" || op == "remove_listener") {
    // Application-level events go through the same listener table as window
    // events; the shell raises none of its own on Linux.
    auto event = arg_string(call, "event");
    auto handler = arg_i64(call, "handler");
    if (!event) return r.reject_text(event.error()), true;
    if (!handler) return r.reject_text(handler.error()), true;
    auto id = handler.value();
    std::erase_if(app.listeners, [&](const Listener& l) {
      return l.webview_label == call.webview_label && l.event == event.value() && l.handler == id;
    });
    if (op == "register_listener")
      app.listeners.push_back(Listener{event.value(), call.webview_label, id, call.webview_label});
    r.resolve(Json());
  } else {
    return false;
  }
  return true;
}

}  // namespace zarp::shell
