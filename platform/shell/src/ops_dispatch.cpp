// Routes "plugin:<area>|<operation>" to the area's handler.
#include "shell_app.h"
#include "shell_ops.h"
#include "zarp/base/json_repeats.h"

namespace zarp::shell {

// A false return means that no handler took the call and that it has not been answered here.
bool run_shell_operation(ShellApp& app, Call call) {
  JsonRepeatsScope repeats(call.arg_repeats.get());
  std::string_view key = call.command;
  // remove_prefix checks no length, so the command must already be known to start with these seven
  // characters. "plugin:window|show" leaves "window|show", which splits at index 6 into "window"
  // and "show".
  key.remove_prefix(7);  // "plugin:"
  auto bar = key.find('|');
  if (bar == std::string_view::npos) return false;
  auto area = key.substr(0, bar);
  auto op = key.substr(bar + 1);
  if (area == "window") return run_window_op(app, op, call);
  if (area == "webview") return run_webview_op(app, op, call);
  if (area == "event") return run_event_op(app, op, call);
  if (area == "path") return run_path_op(app, op, call);
  if (area == "app") return run_app_op(app, op, call);
  if (area == "opener") return run_opener_op(app, op, call);
  if (area == "process") return run_process_op(app, op, call);
  if (area == "updater") return run_updater_op(app, op, call);
  if (area == "resources") return run_resources_op(app, op, call);
  if (area == "liquid-glass") return run_liquid_glass_op(app, op, call);
  return false;
}

}  // namespace zarp::shell
