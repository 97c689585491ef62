// Events reach only the web views of their target label.
#include "gui_harness.h"

#include <gtest/gtest.h>

namespace zarp::shell::testing {
namespace {

TEST(EventsGui, EmitToReachesOnlyTheTargetLabelAndEmitAllReachesEveryone) {
  Harness h;
  h.config.windows = {Harness::page("a", "events"), Harness::page("b", "events")};
  h.expected_reports = 2;
  int ready = 0;
  h.commands["ready"] = [&](Call call) {
    call.responder->resolve(Json());
    // Nothing is emitted until both pages have called ready, so neither can miss an event. ping
    // goes out before finish.
    if (++ready < 2) return;
    h.app->emit_to("b", "ping", Json{{"n", 1}});
    h.app->emit_all("finish", Json());
  };
  ASSERT_EQ(h.run(), 0);
  ASSERT_EQ(h.reports.size(), 2u);
  std::map<std::string, Json> by_label;
  // The two reports may arrive in either order, so they are looked up by label; a null ping means
  // none was received.
  for (const auto& r : h.reports) by_label[r["label"].get<std::string>()] = r["ping"];
  EXPECT_EQ(by_label["a"], Json());
  EXPECT_EQ(by_label["b"], (Json{{"n", 1}}));
}

}  // namespace
}  // namespace zarp::shell::testing
