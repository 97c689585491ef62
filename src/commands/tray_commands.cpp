/*
 * Connects named tray commands to a tray::Tray. Each handler that takes arguments turns them into
 * typed values first, then makes one call on the tray, and a failed read ends the handler with its
 * error before the tray is touched. Handlers are registered for the main thread. Except for the
 * snapshot, a successful command answers with JSON null.
 */
#include "zarp/commands/tray_commands.h"

#include "zarp/commands/dispatch/args.h"

namespace zarp::commands {

using dispatch::arg;
using dispatch::CommandCall;
using dispatch::Json;
using dispatch::Kind;
using dispatch::optional_arg;

namespace {

// Converts all items or none: the first item that fails to parse ends the function with its error
// and the events gathered so far are dropped. An empty array is valid and gives an empty vector.
Result<std::vector<tray::TrayEvent>> tray_events_from_json(const Json& value) {
  if (!value.is_array()) return fail("invalid type: " + describe_unexpected(value) + ", expected a sequence");
  std::vector<tray::TrayEvent> events;
  for (const auto& item : value) events.push_back(ZARP_TRY(tray::tray_event_from_json(item)));
  return events;
}

// Shared by the "focus" and "event" arguments, so both accept the same event shape and report
// errors under the key passed in.
Result<std::optional<tray::TrayEvent>> optional_event(const CommandCall& call, std::string_view key) {
  return read_optional_arg_with<tray::TrayEvent>(call.name(), call.args(), key, tray::tray_event_from_json);
}

}  // namespace

// The handlers keep a reference to tray, not a copy, so tray must outlive every call the registry
// can still make.
void register_tray_commands(dispatch::CommandRegistry& registry, tray::Tray& tray) {
  registry.add("set_tray_upcoming", Kind::main_thread, [&tray](CommandCall& call) -> Result<Json> {
    auto focus = ZARP_TRY(optional_event(call, "focus"));
    // Both arguments are parsed before set_upcoming runs, so a bad "upcoming" list cannot leave a
    // new focus paired with the old list.
    auto upcoming = ZARP_TRY(
        read_arg_with<std::vector<tray::TrayEvent>>(call.name(), call.args(), "upcoming", tray_events_from_json));
    ZARP_TRY_STATUS(tray.set_upcoming(std::move(focus), std::move(upcoming)));
    return Json(nullptr);
  });
  registry.add("set_plugin_focus", Kind::main_thread, [&tray](CommandCall& call) -> Result<Json> {
    auto focus = ZARP_TRY(
        read_optional_arg_with<tray::PluginFocus>(call.name(), call.args(), "focus", tray::plugin_focus_from_json));
    ZARP_TRY_STATUS(tray.set_plugin_focus(std::move(focus)));
    return Json(nullptr);
  });
  registry.add("set_tray_preferences", Kind::main_thread, [&tray](CommandCall& call) -> Result<Json> {
    // The two flags are required, while titleStyle and locale are optional and reach the tray as
    // optionals, which leaves the meaning of an absent value to set_preferences.
    const bool visible = ZARP_TRY(arg<bool>(call, "visible"));
    const bool show_remaining = ZARP_TRY(arg<bool>(call, "showRemaining"));
    auto title_style = ZARP_TRY(optional_arg<std::string>(call, "titleStyle"));
    auto locale = ZARP_TRY(optional_arg<std::string>(call, "locale"));
    ZARP_TRY_STATUS(tray.set_preferences(visible, show_remaining, title_style, locale));
    return Json(nullptr);
  });
  registry.add("tray_snapshot", Kind::main_thread, [&tray](CommandCall&) -> Result<Json> { return tray.snapshot(); });
  registry.add("tray_action", Kind::main_thread, [&tray](CommandCall& call) -> Result<Json> {
    auto action = ZARP_TRY(arg<std::string>(call, "action"));
    auto event = ZARP_TRY(optional_event(call, "event"));
    auto text = ZARP_TRY(optional_arg<std::string>(call, "text"));
    // No status is taken from this call, unlike the setters above, so the command answers null
    // whenever its arguments parse.
    tray.tray_action(action, event, text);
    return Json(nullptr);
  });
  // The web tray page has drawn its first frame; nothing more to do.
  registry.add("tray_panel_ready", Kind::main_thread, [](CommandCall&) -> Result<Json> { return Json(nullptr); });
}

}  // namespace zarp::commands
