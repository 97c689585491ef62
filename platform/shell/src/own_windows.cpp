#include "zarp/shell/own_windows.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <vector>

namespace zarp::shell {

namespace {

struct HiddenWindow {
  GtkWindow* window = nullptr;  // a weak pointer: null once destroyed
  int x = 0, y = 0;
  bool maximized = false, active = false;
  Window above = None;  // the shown window right above it, if any
};

// The X window the stacking order is kept for: the window manager's client
// list names clients; without a window manager the root's children are
// the windows themselves.
Window stacked_id(GtkWindow* window) { return GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window))); }

// The shown windows bottom to top: the window manager's list when there is
// one, else the root's children that are mapped.
std::vector<Window> stacking(Display* d) {
  std::vector<Window> out;
  const Window root = DefaultRootWindow(d);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, root, XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False), 0, 1 << 16, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) == Success &&
      data != nullptr && format == 32 && count > 0) {
    const auto* ids = reinterpret_cast<const unsigned long*>(data);
    out.assign(ids, ids + count);
    XFree(data);
    return out;
  }
  if (data != nullptr) XFree(data);
  Window root_return = None, parent = None;
  Window* children = nullptr;
  unsigned n = 0;
  if (XQueryTree(d, root, &root_return, &parent, &children, &n) != 0 && children != nullptr) {
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable &&
          !attributes.override_redirect)
        out.push_back(children[i]);
    }
    XFree(children);
  }
  return out;
}

// The window with the keyboard: the window manager's active window, else
// X's input focus. (GTK's own flag is off while a hot key's grab holds the
// keyboard, which is when a capture starts.)
Window active_window(Display* d) {
  const Window root = DefaultRootWindow(d);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window active = None;
  if (XGetWindowProperty(d, root, XInternAtom(d, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && format == 32 && count == 1)
    active = static_cast<Window>(*reinterpret_cast<const unsigned long*>(data));
  if (data != nullptr) XFree(data);
  if (active != None) return active;
  int revert = 0;
  XGetInputFocus(d, &active, &revert);
  return active;
}

// Once mapped again, the window goes back under the one that was above it:
// mapping puts a window on top, over windows it lay under before.
gboolean restack_when_mapped(GtkWidget* widget, GdkEvent*, gpointer above) {
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(restack_when_mapped), above);
  GdkWindow* ours = gtk_widget_get_window(widget);
  GdkDisplay* display = gdk_window_get_display(ours);
  gdk_x11_display_error_trap_push(display);  // the other window may be gone
  GdkWindow* sibling =
      gdk_x11_window_foreign_new_for_display(display, static_cast<Window>(reinterpret_cast<uintptr_t>(above)));
  if (sibling != nullptr) {
    gdk_window_restack(ours, sibling, FALSE);
    g_object_unref(sibling);
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  return FALSE;
}

std::vector<HiddenWindow*>& hidden_windows() {
  static std::vector<HiddenWindow*> hidden;
  return hidden;
}

void show_again(const HiddenWindow& held) {
  gtk_window_move(held.window, held.x, held.y);
  if (held.maximized) gtk_window_maximize(held.window);
  if (held.above != None)
    g_signal_connect(held.window, "map-event", G_CALLBACK(restack_when_mapped),
                     reinterpret_cast<gpointer>(static_cast<uintptr_t>(held.above)));
  // Only the window that had the keyboard may take it again: the others
  // would take it from whatever program the person works in (a window
  // manager focuses a mapped window unless its user time says not to).
  if (held.active) {
    gtk_widget_show(GTK_WIDGET(held.window));
    return;
  }
  const gboolean focus_on_map = gtk_window_get_focus_on_map(held.window);
  gtk_window_set_focus_on_map(held.window, FALSE);
  gtk_widget_show(GTK_WIDGET(held.window));
  gtk_window_set_focus_on_map(held.window, focus_on_map);
}

}  // namespace

int hide_own_windows() {
  auto& hidden = hidden_windows();
  if (!hidden.empty()) return 0;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* each = toplevels; each != nullptr; each = each->next) {
    GtkWindow* window = GTK_WINDOW(each->data);
    // Popups (menus, tooltips) close with the focus; only windows the
    // window manager manages are hidden and shown again.
    if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL || !gtk_widget_get_mapped(GTK_WIDGET(window)))
      continue;
    auto* held = new HiddenWindow;
    held->window = window;
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&held->window));
    gtk_window_get_position(window, &held->x, &held->y);
    held->maximized = gtk_window_is_maximized(window);
    hidden.push_back(held);
  }
  g_list_free(toplevels);
  if (!hidden.empty()) {
    Display* d = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    const std::vector<Window> order = stacking(d);
    const Window active = active_window(d);
    for (HiddenWindow* held : hidden) {
      const Window ours = stacked_id(held->window);
      held->active = ours == active;
      for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] != ours) continue;
        // The first window above that is not one of those hidden now.
        for (std::size_t j = i + 1; j < order.size() && held->above == None; ++j) {
          bool hidden_too = false;
          for (HiddenWindow* other : hidden) hidden_too = hidden_too || stacked_id(other->window) == order[j];
          if (!hidden_too) held->above = order[j];
        }
      }
    }
  }
  for (HiddenWindow* held : hidden) gtk_widget_hide(GTK_WIDGET(held->window));
  if (!hidden.empty()) gdk_display_sync(gdk_display_get_default());
  return static_cast<int>(hidden.size());
}

int show_own_windows() {
  auto& hidden = hidden_windows();
  int shown = 0;
  // The active one last, so it is on top again; the window manager gives
  // it the keyboard as it gives a mapped window.
  HiddenWindow* active = nullptr;
  for (HiddenWindow* held : hidden) {
    if (held->window == nullptr) continue;
    if (held->active) {
      active = held;
      continue;
    }
    show_again(*held);
    ++shown;
  }
  if (active != nullptr) {
    show_again(*active);
    ++shown;
  }
  for (HiddenWindow* held : hidden) {
    if (held->window != nullptr)
      g_object_remove_weak_pointer(G_OBJECT(held->window), reinterpret_cast<gpointer*>(&held->window));
    delete held;
  }
  hidden.clear();
  gdk_display_flush(gdk_display_get_default());
  return shown;
}

}  // namespace zarp::shell
