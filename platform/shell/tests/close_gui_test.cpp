// A window that closes with a call, channel messages and events on their way
// to it: what arrives after it is gone goes nowhere, and the program and its
// other windows carry on.
#include "gui_harness.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace zarp::shell::testing {
namespace {

TEST(CloseGui, AnswersMessagesAndEventsForAClosedWindowGoNowhere) {
  Harness h;
  h.config.windows = {Harness::page("main", "survivor"), Harness::page("guide", "closing")};
  int ready = 0;  // both pages listen
  h.commands["ready"] = [&](Call call) {
    ++ready;
    call.responder->resolve(Json());
  };
  std::shared_ptr<Call> held;
  h.commands["hold"] = [&](Call call) {
    held = std::make_shared<Call>(std::move(call));
    h.app->emit_to("guide", "held", Json());
  };

  // Once the guide's window is gone: answer its held call and write to its
  // channel from another thread, emit to it, then tell `main`.
  struct Poll {
    Harness* h;
    std::shared_ptr<Call>* held;
    int* ready;
    guint source = 0;
  } poll{&h, &held, &ready};
  poll.source = g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Poll*>(data);
        if (!p->h->app || p->h->app->has_window("guide") || !*p->held || *p->ready < 2) return G_SOURCE_CONTINUE;
        auto call = std::move(*p->held);
        auto channel = call->open_channel(call->args["onData"].get<std::string>());
        std::thread([call, channel] {
          for (int i = 0; i < 20; ++i) channel->send(Json{{"n", i}});
          call->responder->resolve("late");
        }).join();
        p->h->app->emit_to("guide", "ping", Json());
        p->h->app->emit_all("ping", Json());
        p->h->app->emit_to("main", "after-close", Json());
        p->source = 0;
        return G_SOURCE_REMOVE;
      },
      &poll);

  const int status = h.run();
  if (poll.source) g_source_remove(poll.source);  // the watchdog ended the run first
  ASSERT_EQ(status, 0);
  ASSERT_EQ(h.reports.size(), 1u);
  EXPECT_EQ(h.reports[0], (Json{{"label", "main"}, {"alive", true}}));
  bool held_by_guide = false;
  for (const auto& c : h.seen) held_by_guide = held_by_guide || (c.command == "hold" && c.window_label == "guide");
  EXPECT_TRUE(held_by_guide);
}

}  // namespace
}  // namespace zarp::shell::testing
