// `plugin:window|*`: operations on the window named by `label` (default: the
// caller's). Sizes and positions are physical pixels, as {width,height}/{x,y}.
#include "op_args.h"
#include "shell_app.h"
#include "shell_errors.h"
#include "shell_ops.h"

#include <cmath>
#include <optional>

namespace zarp::shell {
namespace {

// Turns GTK's logical pixels into physical ones: 800 by 600 at scale 2 becomes 1600 by 1200.
Json size_json(int w, int h, int scale) { return Json{{"width", w * scale}, {"height", h * scale}}; }
Json point_json(int x, int y, int scale) { return Json{{"x", x * scale}, {"y", y * scale}}; }

// GTK 3 has one theme preference for the whole process, not one per window.
std::optional<gboolean> g_initial_prefer_dark;

// Answers "dark" if either the preference or the theme name says so, and "light" only when neither
// does. The preference is the one set_theme writes, so a forced dark theme is reported here as
// well.
std::string system_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  // g_object_get returns a newly allocated copy of the string, which is why the name is freed
  // below. The final nullptr ends the argument list.
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name, nullptr);
  bool dark = prefer_dark;
  if (theme_name) {
    // Lower-cased first so that the suffix test ignores case: "Adwaita-dark" and "Foo-Dark" both
    // count as dark.
    gchar* lower = g_ascii_strdown(theme_name, -1);
    dark = dark || g_str_has_suffix(lower, "-dark") || g_str_has_suffix(lower, ":dark");
    g_free(lower);
    g_free(theme_name);
  }
  return dark ? "dark" : "light";
}

// No value means going back to the preference found before the first change. The change applies to
// every window of the process.
Status set_theme(const std::optional<std::string>& value) {
  GtkSettings* settings = gtk_settings_get_default();
  // Must run before the first write; read later, the setting would hold the shell's own choice and
  // the original could not be restored.
  if (!g_initial_prefer_dark) {
    gboolean initial = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &initial, nullptr);
    g_initial_prefer_dark = initial;
  }
  gboolean dark;
  if (!value) dark = *g_initial_prefer_dark;
  else if (*value == "dark") dark = TRUE;
  else if (*value == "light") dark = FALSE;
  else return fail(format_text(errors::kBadTheme, {*value}));
  // Reached with a valid choice only; an unknown theme name has returned above and leaves the
  // setting as it was.
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
  return ok();
}

// The request comes as a call from the page, without a GTK button event, so the pointer position
// is asked from the seat. The drag is started for button 1, with GDK_CURRENT_TIME standing in for
// the event time.
void begin_drag(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
}

}  // namespace

// Returns false, without answering, for operations it does not know. The gboolean results below
// are cast to bool because gboolean is an int and would reach the page as 0 or 1 instead of true
// or false.
bool run_window_op(ShellApp& app, std::string_view op, Call& call) {
  // Handled before the label is read, since it concerns no single window and must work whatever
  // the label says.
  if (op == "get_all_windows") {
    Json labels = Json::array();
    for (const auto& [label, entry] : app.views) labels.push_back(entry->window_label);
    call.responder->resolve(labels);
    return true;
  }
  auto label = arg_label(call);
  if (!label) {
    call.responder->reject_text(label.error());
    return true;
  }
  auto* entry = app.find(label.value());
  if (!entry) {
    // Unknown operations stay "not found" whatever the label.
    static constexpr std::string_view known[] = {"show",
                                                 "hide",
                                                 "close",
                                                 "destroy",
                                                 "set_focus",
                                                 "minimize",
                                                 "unminimize",
                                                 "toggle_maximize",
                                                 "internal_toggle_maximize",
                                                 "is_visible",
                                                 "is_focused",
                                                 "is_maximized",
                                                 "is_minimized",
                                                 "is_resizable",
                                                 "is_decorated",
                                                 "inner_size",
                                                 "outer_size",
                                                 "inner_position",
                                                 "outer_position",
                                                 "scale_factor",
                                                 "title",
                                                 "set_title",
                                                 "theme",
                                                 "set_theme",
                                                 "start_dragging"};
    // The list has to be kept in step with the branches below. An operation left out of it still
    // works on an existing window, but with an unknown label it returns false instead of saying
    // that the window was not found.
    for (auto k : known)
      if (k == op) {
        call.responder->reject_text(format_text(errors::kWindowNotFound, {label.value()}));
        return true;
      }
    return false;
  }
  GtkWindow* w = entry->window;
  GtkWidget* widget = GTK_WIDGET(w);
  // Read afresh on each call, because the factor can change when the window moves to another
  // monitor.
  const int scale = gtk_widget_get_scale_factor(widget);
  auto& r = *call.responder;

  if (op == "show") {
    gtk_widget_show(widget);
    r.resolve(Json());
  } else if (op == "hide") {
    gtk_widget_hide(widget);
    r.resolve(Json());
  } else if (op == "close") {
    // Answered first, because closing can take away the page that waits for the answer.
    // gtk_window_close acts like the title bar's close button, so a delete-event handler can still
    // keep the window open.
    r.resolve(Json());
    gtk_window_close(w);
  } else if (op == "destroy") {
    // Answered first for the same reason as in "close". gtk_widget_destroy does not ask through
    // delete-event, so the window cannot refuse; w, widget and entry must not be used after it.
    r.resolve(Json());
    gtk_widget_destroy(widget);
  } else if (op == "set_focus") {
    // Presenting raises the window; the extra grab moves the keyboard focus to the web view, so
    // that typing reaches the page.
    gtk_window_present(w);
    gtk_widget_grab_focus(GTK_WIDGET(entry->view));
    r.resolve(Json());
  } else if (op == "minimize") {
    gtk_window_iconify(w);
    r.resolve(Json());
  } else if (op == "unminimize") {
    gtk_window_deiconify(w);
    r.resolve(Json());
  } else if (op == "toggle_maximize" || op == "internal_toggle_maximize") {
    // The internal toggle (title-bar double click) respects a fixed-size window.
    if (op == "toggle_maximize" || entry->resizable) {
      // For the internal toggle on a fixed-size window this step is skipped, yet the call is still
      // resolved: doing nothing is no failure.
      if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
      else gtk_window_maximize(w);
    }
    r.resolve(Json());
  } else if (op == "is_visible") r.resolve(bool(gtk_widget_get_visible(widget)));
  else if (op == "is_focused") r.resolve(bool(gtk_window_is_active(w)));
  else if (op == "is_maximized") r.resolve(bool(gtk_window_is_maximized(w)));
  else if (op == "is_minimized") r.resolve(entry->minimized);
  else if (op == "is_resizable") r.resolve(entry->resizable);
  else if (op == "is_decorated") r.resolve(bool(gtk_window_get_decorated(w)));
  else if (op == "inner_size") {
    // The inner size is that of the web view, so anything else the window draws around it is not
    // counted.
    r.resolve(size_json(gtk_widget_get_allocated_width(GTK_WIDGET(entry->view)),
                        gtk_widget_get_allocated_height(GTK_WIDGET(entry->view)), scale));
  } else if (op == "outer_size" || op == "outer_position") {
    // Zeroed because the fallback below fills in the size alone; the position of a window without
    // a GdkWindow is thus reported as 0, 0.
    GdkRectangle frame{};
    // The GdkWindow exists once the widget is realised. Its frame extents include the window
    // manager's decorations, while the fallback size does not.
    if (GdkWindow* gdk = gtk_widget_get_window(widget)) gdk_window_get_frame_extents(gdk, &frame);
    else gtk_window_get_size(w, &frame.width, &frame.height);
    r.resolve(op == "outer_size" ? size_json(frame.width, frame.height, scale) : point_json(frame.x, frame.y, scale));
  } else if (op == "inner_position") {
    int x = 0, y = 0;
    // Before the window is realised there is no origin to ask for, and the answer stays at 0, 0.
    if (GdkWindow* gdk = gtk_widget_get_window(widget)) gdk_window_get_origin(gdk, &x, &y);
    r.resolve(point_json(x, y, scale));
  } else if (op == "scale_factor") r.resolve(double(scale));
  else if (op == "title") {
    // GTK returns null for a window whose title was never set, and a std::string must not be built
    // from null.
    const char* t = gtk_window_get_title(w);
    r.resolve(std::string(t ? t : ""));
  } else if (op == "set_title") {
    auto value = arg_string(call, "value");
    // The title changes only if the read succeeded; the answer below then reports either outcome.
    if (value) gtk_window_set_title(w, value->c_str());
    answer(call, value ? ok() : Status(value.failure()));
  } else if (op == "theme") r.resolve(system_theme());
  else if (op == "set_theme") {
    // An absent value is valid here and reaches set_theme as nullopt, which restores the initial
    // preference; a failed read rejects the call.
    auto value = arg_optional_string(call, "value");
    answer(call, value ? set_theme(value.value()) : Status(value.failure()));
  } else if (op == "start_dragging") {
    // Hands the move over to the window manager and returns, so the call is resolved when the drag
    // starts, not when it ends.
    begin_drag(w);
    r.resolve(Json());
  } else return false;
  return true;
}

}  // namespace zarp::shell
