// Event delivery to the listeners that pages registered through
// `plugin:event|listen`.
#include "shell_app.h"
#include "zarp/base/json.h"

namespace zarp::shell {

// Delivers an event by running a script in the web view of each matching listener. Name and
// payload are serialised once, before the loop; has_listener searches the same list without
// delivering.
void deliver_event(ShellApp& app, const std::string& target, const std::string& event, const Json& payload) {
  const std::string payload_text = dump_json(payload);
  const std::string event_text = dump_json(Json(event));
  for (const auto& l : app.listeners) {
    // An empty target reaches the event's listeners whatever their own target.
    if (l.event != event || (!target.empty() && l.target != target)) continue;
    auto* entry = app.find(l.webview_label);
    // A listener whose web view is gone is skipped.
    if (!entry) continue;
    // The JSON texts stand in the script as literals, so quotes in them arrive escaped.
    evaluate(entry->view, "(function(){var z=window.__ZARP_INTERNALS__;if(z&&z.onEvent)z.onEvent(" + event_text + "," +
                              std::to_string(l.handler) + "," + payload_text + ");})();");
  }
}

bool has_listener(const ShellApp& app, const std::string& webview_label, const std::string& event) {
  for (const auto& l : app.listeners)
    if (l.webview_label == webview_label && l.event == event) return true;
  return false;
}

}  // namespace zarp::shell
