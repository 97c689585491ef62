// Window events for the core's listeners, and deferred or repeating work on
// the main loop.
#include "zarp/shell/window_chrome.h"

#include <vector>

#include "main_thread.h"
#include "shell_app.h"

namespace zarp::shell {
namespace {

// One per window, shared by its signal handlers. The size starts at -1 by -1, which no real window
// has, so the first configure event counts as a resize.
struct Listeners {
  std::vector<std::function<void(WindowEvent)>> all;
  int width = -1, height = -1;
  void fire(WindowEvent event) {
    // A listener may add another one; iterate over a copy.
    auto copy = all;
    for (auto& l : copy) l(event);
  }
};

// GTK sends one event for moves and resizes alike, so the last size tells them apart: 800x600
// after 800x600 is a move, 800x640 a resize. A change of both is reported as a resize only. FALSE
// lets GTK's own handling continue.
gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* listeners = static_cast<Listeners*>(data);
  bool resized = event->width != listeners->width || event->height != listeners->height;
  listeners->width = event->width;
  listeners->height = event->height;
  listeners->fire(resized ? WindowEvent::resized : WindowEvent::moved);
  return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<Listeners*>(data)->fire(WindowEvent::focus_gained);
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<Listeners*>(data)->fire(WindowEvent::focus_lost);
  return FALSE;
}

void on_scale(GObject*, GParamSpec*, gpointer data) { static_cast<Listeners*>(data)->fire(WindowEvent::scale_changed); }

// Created on first use and kept on the window, which deletes it at its end. Returning the existing
// one also avoids connecting the signals twice, which would fire each listener twice per event.
Listeners* listeners_of(GtkWindow* window) {
  if (auto* existing = static_cast<Listeners*>(g_object_get_data(G_OBJECT(window), "zarp-window-listeners")))
    return existing;
  auto* listeners = new Listeners;
  g_object_set_data_full(G_OBJECT(window), "zarp-window-listeners", listeners,
                         [](gpointer p) { delete static_cast<Listeners*>(p); });
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), listeners);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), listeners);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), listeners);
  g_signal_connect(window, "notify::scale-factor", G_CALLBACK(on_scale), listeners);
  return listeners;
}

using Task = std::function<bool()>;

// The task's own result decides: true keeps the timer running, false removes it.
gboolean run_task(gpointer data) { return (*static_cast<Task*>(data))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE; }
void free_task(gpointer data) { delete static_cast<Task*>(data); }

}  // namespace

// The window must already exist. Its listeners stay registered for as long as the window object
// lives.
Status add_window_event_listener(const std::string& label, std::function<void(WindowEvent)> listener) {
  auto* app = current_app();
  auto* entry = app ? app->find(label) : nullptr;
  if (!entry) return fail("window not found: " + label);
  listeners_of(entry->window)->all.push_back(std::move(listener));
  return ok();
}

// Idle priority ranks below GLib's default, so pending default-priority work goes first.
void queue_on_main(std::function<void()> fn) { queue_main(std::move(fn), G_PRIORITY_DEFAULT_IDLE); }

// The first tick comes after one interval, not at once. GLib owns the heap copy of `tick` and
// releases it through free_task when the timer is removed.
void repeat_on_main(unsigned interval_ms, std::function<bool()> tick) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, interval_ms, run_task, new Task(std::move(tick)), free_task);
}

}  // namespace zarp::shell
