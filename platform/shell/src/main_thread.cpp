/*
 * Runs functions on the marked main thread, at once or through a GLib source that owns the queued
 * function. Until a thread is marked, post_main queues from every thread.
 */
#include "main_thread.h"

#include <glib.h>

#include <atomic>
#include <thread>

namespace zarp::shell {
namespace {

std::atomic<std::thread::id> g_main_thread{};

gboolean run_posted(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  (*fn)();
  // Ends the source after one run; GLib then calls free_posted.
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void mark_main_thread() { g_main_thread.store(std::this_thread::get_id()); }

bool on_main_thread() { return g_main_thread.load() == std::this_thread::get_id(); }

void post_main(std::function<void()> fn) {
  if (on_main_thread()) {
    fn();
    return;
  }
  queue_main(std::move(fn), G_PRIORITY_DEFAULT);
}

void queue_main(std::function<void()> fn, int priority) {
  g_idle_add_full(priority, run_posted, new std::function<void()>(std::move(fn)), free_posted);
}

}  // namespace zarp::shell
