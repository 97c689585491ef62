// Our own window buttons over the page of a window without decorations: a
// GtkFixed container in a GtkOverlay above the web view. The container lets
// every click outside the buttons through to the page, so the page's header
// under it stays usable (and drags the window, see web/src/shell/titleBarBand.ts).
#include "window_chrome_gtk.h"

#include <cmath>

#include "shell_app.h"

namespace zarp::shell {
namespace {

// Where the buttons sit before the first layout: a 28-point title bar with
// 14-point buttons 20 points apart, as a standard title bar has them.
constexpr double kInitialBarHeight = 28;
// Centres the buttons in the bar: (28 - 14) / 2 = 7. With the step of 20 they start at x = 7, 27
// and 47.
constexpr double kInitialInset = 7;
constexpr double kInitialStep = 20;
constexpr int kButtonSize = 14;
// Half a second, in the microseconds that g_get_monotonic_time counts.
constexpr gint64 kOwnResizeWindowUs = 500'000;

constexpr const char* kButtonCss =
    "button.zarp-window-button { min-width: 14px; min-height: 14px; padding: 0; margin: 0;"
    "  border-radius: 50%; border: 1px solid rgba(0,0,0,0.15); background-image: none; box-shadow: none; }"
    "button.zarp-window-button.close { background-color: #ff5f57; }"
    "button.zarp-window-button.minimise { background-color: #febc2e; }"
    "button.zarp-window-button.zoom { background-color: #28c840; }"
    "button.zarp-window-button:hover { border-color: rgba(0,0,0,0.4); }";

// The provider applies to the whole screen, so the first window's call serves the later ones too.
// The flag has no lock: call this on the GTK thread only.
void install_css_once(GtkWidget* widget) {
  static bool done = false;
  if (done) return;
  done = true;
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kButtonCss, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(widget), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

// Translates between the toolkit-neutral WindowChrome interface and GTK's calls. It keeps plain
// pointers and takes no reference on the widgets, so its methods may be called only while the
// window exists.
class GtkWindowChrome final : public WindowChrome {
 public:
  GtkWindowChrome(GtkWindow* window, GtkWidget* overlay, GtkWidget* container, int width)
      : window_(window),
        overlay_(overlay),
        container_(container),
        container_rect_{0, 0, double(width), kInitialBarHeight} {}

  Rect content_frame() const override {
    return {0, 0, double(gtk_widget_get_allocated_width(overlay_)), double(gtk_widget_get_allocated_height(overlay_))};
  }
  Rect container_frame() const override { return container_rect_; }
  // Only records the frame and asks for a new layout; the container moves when GTK next lays out
  // the overlay and place_container reads the stored frame. container_frame returns the new value
  // at once.
  void set_container_frame(const Rect& frame) override {
    container_rect_ = frame;
    gtk_widget_queue_resize(container_);
  }
  // The position is relative to the container, not the window. A button that is not mapped keeps
  // its position but reports a size of 0 by 0.
  Rect button_frame(WindowButton button) const override {
    GtkWidget* b = buttons[static_cast<int>(button)];
    int x = 0, y = 0;
    gtk_container_child_get(GTK_CONTAINER(container_), b, "x", &x, "y", &y, nullptr);
    if (!gtk_widget_get_mapped(b)) return {double(x), double(y), 0, 0};
    return {double(x), double(y), double(gtk_widget_get_allocated_width(b)),
            double(gtk_widget_get_allocated_height(b))};
  }
  // GtkFixed takes whole pixels, so an x of 6.6 is stored as 7 and button_frame then reports 7.
  void set_button_origin(WindowButton button, double x, double y) override {
    gtk_fixed_move(GTK_FIXED(container_), buttons[static_cast<int>(button)], int(std::lround(x)), int(std::lround(y)));
  }

  Rect window_frame() const override {
    int x = 0, y = 0, w = 0, h = 0;
    gtk_window_get_position(window_, &x, &y);
    gtk_window_get_size(window_, &w, &h);
    return {double(x), double(y), double(w), double(h)};
  }
  void set_window_frame(const Rect& frame) override {
    // Stamped before the requests go out, so size reports they cause already find the new time.
    last_set_us_ = g_get_monotonic_time();
    gtk_window_move(window_, int(std::lround(frame.x)), int(std::lround(frame.y)));
    // GTK accepts only positive sizes, hence the floor of 1 for a frame that rounds to zero or
    // less.
    gtk_window_resize(window_, std::max(1, int(std::lround(frame.width))), std::max(1, int(std::lround(frame.height))));
  }
  // Gives the work area of the monitor the window is on, without panels and docks. There is no
  // value until the window is realized, since it has no GdkWindow before that.
  std::optional<Rect> screen_visible_frame() const override {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdk) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
    if (!monitor) return std::nullopt;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return Rect{double(area.x), double(area.y), double(area.width), double(area.height)};
  }
  bool is_maximized() const override { return gtk_window_is_maximized(window_); }
  // The window system reports the sizes this chrome set a little later, one
  // by one; size changes that soon after its own last change are not the user's.
  bool in_live_resize() const override {
    // Zero means this chrome has never set a frame, so a size change counts as the user's. After a
    // frame set at 1,000,000, a call at 1,400,000 gives false and one at 1,600,000 gives true.
    return last_set_us_ == 0 || g_get_monotonic_time() - last_set_us_ > kOwnResizeWindowUs;
  }
  void toggle_maximized() override {
    gtk_window_is_maximized(window_) ? gtk_window_unmaximize(window_) : gtk_window_maximize(window_);
  }
  void minimise() override { gtk_window_iconify(window_); }
  std::string double_click_setting() const override {
    gchar* value = nullptr;
    // g_object_get hands out a copy that the caller must free. A null value becomes an empty
    // string.
    g_object_get(gtk_settings_get_default(), "gtk-titlebar-double-click", &value, nullptr);
    std::string setting = value ? value : "";
    g_free(value);
    return setting;
  }

  // Indexed by the value of WindowButton and filled by add_window_buttons, so the order of `kinds`
  // there must match that enum. The slots are null until then, and button_frame and
  // set_button_origin do not check.
  GtkWidget* buttons[3] = {};

 private:
  GtkWindow* window_;
  GtkWidget* overlay_;
  GtkWidget* container_;
  Rect container_rect_;
  gint64 last_set_us_ = 0;  // monotonic time of the last frame this chrome set itself
};

// Answers the overlay's question of where the container goes. TRUE means the allocation was filled
// in; FALSE leaves the placement to GTK's alignment rules.
gboolean place_container(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation, gpointer data) {
  auto* chrome = static_cast<std::shared_ptr<WindowChrome>*>(data);
  if (widget == nullptr || !*chrome) return FALSE;
  Rect r = (*chrome)->container_frame();
  int min_w = 0, min_h = 0;
  gtk_widget_get_preferred_width(widget, &min_w, nullptr);
  gtk_widget_get_preferred_height(widget, &min_h, nullptr);
  allocation->x = int(std::lround(r.x));
  allocation->y = int(std::lround(r.y));
  // A widget must not get less than its minimum size, so a frame that is too small is widened to
  // fit the buttons.
  allocation->width = std::max(min_w, int(std::lround(r.width)));
  allocation->height = std::max(min_h, int(std::lround(r.height)));
  return TRUE;
}

GtkWidget* make_button(const char* kind, const char* tooltip) {
  GtkWidget* button = gtk_button_new();
  gtk_widget_set_size_request(button, kButtonSize, kButtonSize);
  // Keeps keyboard focus in the page when a button is clicked or the user tabs through the window.
  gtk_widget_set_can_focus(button, FALSE);
  gtk_widget_set_tooltip_text(button, tooltip);
  GtkStyleContext* style = gtk_widget_get_style_context(button);
  gtk_style_context_add_class(style, "zarp-window-button");
  gtk_style_context_add_class(style, kind);
  // The button has no label, so assistive tools get their name for it from the tooltip text.
  if (AtkObject* a11y = gtk_widget_get_accessible(button)) atk_object_set_name(a11y, tooltip);
  return button;
}

}  // namespace

// Needs entry.window and entry.view set beforehand, and sets entry.chrome itself. The view becomes
// the overlay's main child, so the caller must add the returned overlay to the window and not the
// view.
GtkWidget* add_window_buttons(WebViewEntry& entry, int width) {
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(entry.view));
  GtkWidget* container = gtk_fixed_new();
  gtk_widget_set_halign(container, GTK_ALIGN_START);
  gtk_widget_set_valign(container, GTK_ALIGN_START);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), container);
  // Clicks beside the buttons reach the page below.
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), container, TRUE);
  install_css_once(overlay);

  auto chrome = std::make_shared<GtkWindowChrome>(entry.window, overlay, container, width);
  struct Kind {
    const char* css;
    const char* tooltip;
    void (*act)(GtkWindow*);
  };
  // The lambdas capture nothing, so they convert to plain function pointers that can be stored on
  // a button as object data.
  static const Kind kinds[3] = {
      {"close", "Close", [](GtkWindow* w) { gtk_window_close(w); }},  // `main` hides on close
      {"minimise", "Minimize", [](GtkWindow* w) { gtk_window_iconify(w); }},
      {"zoom", "Zoom",
       [](GtkWindow* w) { gtk_window_is_maximized(w) ? gtk_window_unmaximize(w) : gtk_window_maximize(w); }},
  };
  for (int i = 0; i < 3; ++i) {
    GtkWidget* button = make_button(kinds[i].css, kinds[i].tooltip);
    chrome->buttons[i] = button;
    gtk_fixed_put(GTK_FIXED(container), button, int(kInitialInset + i * kInitialStep), int(kInitialInset));
    g_object_set_data(G_OBJECT(button), "zarp-window-action", reinterpret_cast<gpointer>(kinds[i].act));
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* b, gpointer) {
                       auto act =
                           reinterpret_cast<void (*)(GtkWindow*)>(g_object_get_data(G_OBJECT(b), "zarp-window-action"));
                       // Looked up at click time, because the overlay is not in a window yet while
                       // the buttons are built. For a widget outside a window GTK returns the
                       // topmost ancestor, hence the type check.
                       GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(b));
                       if (act && GTK_IS_WINDOW(top)) act(GTK_WINDOW(top));
                     }),
                     nullptr);
  }
  entry.chrome = chrome;
  // The signal handler owns this heap copy of the shared pointer, and GLib calls the deleter when
  // the handler goes away. The chrome therefore stays alive for place_container even if the entry
  // is dropped first.
  auto* held = new std::shared_ptr<WindowChrome>(chrome);
  g_signal_connect_data(
      overlay, "get-child-position", G_CALLBACK(place_container), held,
      [](gpointer p, GClosure*) { delete static_cast<std::shared_ptr<WindowChrome>*>(p); }, GConnectFlags{});
  gtk_widget_show_all(overlay);
  return overlay;
}

// Gives null without a running app or for an unknown label, so callers must check the result.
std::shared_ptr<WindowChrome> window_chrome(const std::string& label) {
  auto* app = current_app();
  auto* entry = app ? app->find(label) : nullptr;
  return entry ? entry->chrome : nullptr;
}

}  // namespace zarp::shell
