// The card list and card actions over the scripted engine: which runtimes
// and projections make cards, and which presses reach the page.
#include <gtest/gtest.h>

#include "fake_engine.h"

namespace zarp::plugin_webview {
namespace {

using testing::FakeHost;

// Asks for desktop and island but not tray, which lets the tests present on a surface the plugin
// has no right to. "stop" is a declared command that no card offers.
DevPackage surface_package() {
  return read_package(
             R"({"manifest":{"id":"dev.c","version":"0.0.0-dev","apiVersion":2,"runtime":{"kind":"webview","entry":"a.js"},)"
             R"("permissions":["ui.desktop","ui.island"],"commands":["go","stop"]},"files":{"a.js":""}})")
      .value();
}

class Surfaces : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.world->on_navigate = [this](const std::string& label) { fake.page_running(label, started); };
    key = register_runtime_entry(*fake.host, surface_package(), {"ui.desktop", "ui.island"}, 4)->id;
    ASSERT_TRUE(start_runtime(*fake.host, key).ok());
  }
  // Stands in for a page presenting a projection. The counter is shared by all surfaces of the
  // runtime, so presenting on one also moves the revision of the others.
  void present(const std::string& surface, std::vector<ProjectionAction> actions) {
    std::lock_guard lock(fake.host->runtimes_mutex);
    RuntimeEntry& e = fake.host->runtimes.at(key);
    e.projection_counter += 1;
    e.projections[surface] = Projection{surface, "T", "", std::nullopt, std::move(actions)};
  }
  std::string last_cards() {
    publish_plugin_surfaces(*fake.host);
    return fake.world->card_lists.back();
  }
  // An empty instance stands for the runtime's current label; pass another text to act as a card
  // from an earlier window.
  std::string action(std::string_view surface, std::string_view command, std::uint64_t revision,
                     std::string instance = "") {
    Json a = {{"id", key},           {"instance", instance.empty() ? fake.label_of(key) : instance},
              {"workspaceEpoch", 4}, {"revision", revision},
              {"surface", surface},  {"command", command}};
    return dump_json(a);
  }
  // Counts every script run in the current window, so tests compare it with an earlier count.
  std::size_t deliveries() { return fake.world->scripts_of(fake.label_of(key)).size(); }

  FakeHost fake;
  bool started = true;
  std::string key;
};

TEST_F(Surfaces, CardsOfStartedRunningPlugins) {
  present("island", {{"go", "Go"}});
  present("desktop", {{"go", "Go"}});
  present("tray", {});  // not granted
  // Three projections give one card: the tray is not granted, and the island is chosen over the
  // desktop. Its revision is 3, although the island was presented first, because the counter rose
  // with each of the three.
  const Json cards = Json::parse(last_cards());
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0]["projection"]["surface"], "island");
  EXPECT_EQ(cards[0]["revision"], 3);
  EXPECT_EQ(cards[0]["instance"], fake.label_of(key));
  {
    std::lock_guard lock(fake.host->runtimes_mutex);
    fake.host->runtimes.at(key).ready = false;  // "runtime.ready" but not "runtime.started"
  }
  EXPECT_EQ(last_cards(), "[]");
}

TEST_F(Surfaces, CardActions) {
  // The first projection sets the counter to 1, so revision 1 is the current one in the table
  // below.
  present("island", {{"go", "Go"}});
  const std::size_t before = deliveries();
  struct Case {
    const char* name;
    std::string text;
    bool delivered;
  };
  // Each refused case differs from the last one in a single respect. The long one gets 2,048
  // spaces after its opening brace, which is still valid JSON, so only its size can be the reason.
  // The current press comes last, to show that the refusals before it did no harm.
  const std::vector<Case> cases = {
      {"stale revision", action("island", "go", 0), false},
      {"old instance", action("island", "go", 1, "plugin-dev-old"), false},
      {"command not on the card", action("island", "stop", 1), false},
      {"surface without projection", action("tray", "go", 1), false},
      {"over 2,048 bytes", action("island", "go", 1).insert(1, std::string(2048, ' ')), false},
      {"current", action("island", "go", 1), true},
  };
  std::size_t expected = before;
  for (const Case& c : cases) {
    auto result = handle_surface_action(*fake.host, c.text.c_str());
    EXPECT_EQ(result.ok(), c.delivered) << c.name;
    if (c.delivered) ++expected;
    EXPECT_EQ(deliveries(), expected) << c.name;
  }
  // Presenting on another surface makes the island card stale.
  present("desktop", {});
  EXPECT_EQ(handle_surface_action(*fake.host, action("island", "go", 1).c_str()).error(), errors::kSurfaceActionStale);
  EXPECT_FALSE(handle_surface_action(*fake.host, nullptr).ok());
}

TEST_F(Surfaces, BoundRuntimeOutOfScopeShowsNoCard) {
  present("island", {{"go", "Go"}});
  {
    std::lock_guard lock(fake.host->runtimes_mutex);
    // The binding names a context that is not the host's current one. Revision and instance still
    // match, so the refusal below comes from the binding alone.
    fake.host->runtimes.at(key).binding = LocalBinding{"/tmp/none/plugins.sqlite", "dev.c", "d", "old-context", 1};
  }
  EXPECT_EQ(last_cards(), "[]");
  EXPECT_EQ(handle_surface_action(*fake.host, action("island", "go", 1).c_str()).error(), errors::kSurfaceActionStale);
}

}  // namespace
}  // namespace zarp::plugin_webview
