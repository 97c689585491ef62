// `plugin:webview|*`: creating windows with their web view, zoom, and queries.
#include "op_args.h"
#include "shell_app.h"
#include "shell_errors.h"
#include "shell_ops.h"

namespace zarp::shell {
namespace {

// Missing, null and wrongly typed members all give nullopt, so a width of "800" as a string
// silently falls back to the default instead of failing the call.
template <typename T>
std::optional<T> member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if constexpr (std::is_same_v<T, bool>) {
    if (it->is_boolean()) return it->get<bool>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (it->is_string()) return it->get<std::string>();
  } else {
    // Rounds to the nearest integer, halves away from zero: 799.6 becomes 800 and -10.5 becomes
    // -11.
    if (it->is_number()) return static_cast<T>(std::lround(it->get<double>()));
  }
  return std::nullopt;
}

// {options: {label, url, title, width, height, minWidth, minHeight, x, y,
// center, parent, visible, resizable, decorations, transparent, dragDropEnabled}}
Result<WindowConfig> window_config_of(const Call& call) {
  auto it = call.args.find("options");
  if (it == call.args.end() || !it->is_object())
    return fail(format_text(errors::kMissingArg, {"options", call.command, call.command, "options"}));
  const Json& o = *it;
  WindowConfig cfg;
  auto label = member<std::string>(o, "label");
  // The label is the one required option, as other calls find the window by it. A label that is
  // not a string is reported as missing too.
  if (!label) return fail(format_text(errors::kMissingArg, {"options.label", call.command, call.command, "label"}));
  cfg.label = *label;
  // For the address and the size the fallback is the value WindowConfig starts with, so those
  // defaults are changed there and not here.
  cfg.url = member<std::string>(o, "url").value_or(cfg.url);
  cfg.title = member<std::string>(o, "title").value_or("");
  cfg.width = member<int>(o, "width").value_or(cfg.width);
  cfg.height = member<int>(o, "height").value_or(cfg.height);
  // Minimum size, position and parent stay optional, so window creation can tell "not given" from
  // zero.
  cfg.min_width = member<int>(o, "minWidth");
  cfg.min_height = member<int>(o, "minHeight");
  cfg.x = member<int>(o, "x");
  cfg.y = member<int>(o, "y");
  cfg.center = member<bool>(o, "center").value_or(false);
  cfg.parent = member<std::string>(o, "parent");
  cfg.visible = member<bool>(o, "visible").value_or(true);
  cfg.resizable = member<bool>(o, "resizable").value_or(true);
  cfg.decorations = member<bool>(o, "decorations").value_or(true);
  cfg.transparent = member<bool>(o, "transparent").value_or(false);
  cfg.drag_drop_enabled = member<bool>(o, "dragDropEnabled").value_or(true);
  return cfg;
}

}  // namespace

bool run_webview_op(ShellApp& app, std::string_view op, Call& call) {
  auto& r = *call.responder;
  if (op == "create_webview_window") {
    auto cfg = window_config_of(call);
    // Both a bad configuration and a failed creation end up as a Status, so the call is answered
    // once, in one place.
    answer(call, cfg ? create_window_entry(app, cfg.value()) : Status(cfg.failure()));
    return true;
  }
  if (op == "get_all_webviews") {
    Json list = Json::array();
    for (const auto& [label, e] : app.views)
      list.push_back(Json{{"label", e->label}, {"windowLabel", e->window_label}});
    r.resolve(list);
    return true;
  }
  // Unknown operations leave before the label is looked up; otherwise they would be reported as a
  // missing web view. A new operation must be added to this condition as well as to the branches
  // below, whose last else takes whatever is left.
  if (op != "set_webview_zoom" && op != "webview_size" && op != "webview_position" && op != "internal_toggle_devtools")
    return false;
  auto label = arg_label(call);
  if (!label) {
    r.reject_text(label.error());
    return true;
  }
  auto* entry = app.find(label.value());
  if (!entry) {
    r.reject_text(format_text(errors::kWebviewNotFound, {label.value()}));
    return true;
  }
  GtkWidget* view = GTK_WIDGET(entry->view);
  // GTK measures in logical pixels; the factor turns them into physical ones. A view 800 wide at
  // scale 2 is reported as 1600.
  const int scale = gtk_widget_get_scale_factor(view);
  if (op == "set_webview_zoom") {
    auto value = arg_number(call, "value");
    // The level is a factor, so 1.25 shows the page at 125%. A failed read leaves the zoom alone
    // and rejects the call.
    if (value) webkit_web_view_set_zoom_level(entry->view, value.value());
    answer(call, value ? ok() : Status(value.failure()));
  } else if (op == "webview_size") {
    r.resolve(Json{{"width", gtk_widget_get_allocated_width(view) * scale},
                   {"height", gtk_widget_get_allocated_height(view) * scale}});
  } else if (op == "webview_position") {
    r.resolve(Json{{"x", 0}, {"y", 0}});  // each web view fills its window
  } else {
    // Checked on each call, so a page cannot open the inspector in a build whose configuration
    // turns it off.
    if (!app.config.devtools) {
      r.reject_text(std::string(errors::kDevtoolsOff));
      return true;
    }
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(entry->view);
    // The inspector has a web view of its own once it has been loaded, so a non-null result is
    // taken as open and the operation works as a toggle.
    if (webkit_web_inspector_get_web_view(inspector)) webkit_web_inspector_close(inspector);
    else webkit_web_inspector_show(inspector);
    r.resolve(Json());
  }
  return true;
}

}  // namespace zarp::shell
