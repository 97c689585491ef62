// Posting work to the main thread (the thread that runs the event loop).
#pragma once

#include <functional>

namespace zarp::shell {

// Records the calling thread as the main thread; run() calls it first.
void mark_main_thread();
bool on_main_thread();
// Runs fn at once on the main thread, else queues it on GLib's default
// context (FIFO among posts) and wakes the loop. Any thread.
void post_main(std::function<void()> fn);
// Queues fn to run once on GLib's default context at the given GLib priority
// (G_PRIORITY_DEFAULT, G_PRIORITY_DEFAULT_IDLE, ...) and wakes the loop. Any
// thread.
void queue_main(std::function<void()> fn, int priority);

}  // namespace zarp::shell
