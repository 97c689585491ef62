// The grants of the application's own commands, window by window.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "zarp/acl/authorize.h"
#include "zarp/acl/command_catalog.h"
#include "zarp/acl/grant_table.h"

namespace zarp::acl {
namespace {

// Expected number of admitting grants for each label, not a yes or no: 2 means two separate grants
// name the same label.
struct Counts {
  int main, onboarding, tray, plugin_dev;
};

// Commands that some label other than `main` holds, with their grant counts.
// Every other command has exactly one grant, for `main`.
const std::map<std::string, Counts>& special_counts() {
  // Keys missing here fall back to {1, 0, 0, 0} in the test below, so a command newly granted to
  // another label needs a row.
  static const std::map<std::string, Counts> table = {
      {"desktop_analytics_identity", {1, 0, 1, 0}},
      {"island_preferences", {1, 1, 0, 0}},
      {"permission_request", {2, 1, 0, 0}},
      {"permission_status", {2, 1, 0, 0}},
      {"plugin_bridge", {0, 0, 0, 1}},
      {"reduce_transparency", {1, 1, 1, 0}},
      {"set_plugin_focus", {2, 0, 1, 0}},
      {"set_tray_preferences", {1, 0, 1, 0}},
      {"set_tray_upcoming", {1, 0, 1, 0}},
      {"tray_action", {1, 0, 1, 0}},
      {"tray_panel_ready", {1, 0, 1, 0}},
      {"tray_snapshot", {1, 0, 1, 0}},
  };
  return table;
}

// Passes one label as both window and web view, so a grant counts whichever of its lists names it.
// The deny table is not consulted on this path.
std::size_t grants_for(std::string_view key, std::string_view window) {
  return matching_grants(compiled_tables(), key, window, window, OriginKind::app, "zarp-app://localhost").size();
}

// Takes the full decision over the compiled tables, denials included; nullopt means allowed.
std::optional<std::string> call(std::string_view key, std::string_view window) {
  return authorize(key, window, window, OriginKind::app, "zarp-app://localhost");
}

// Checks two paths against each other for each command and label: a positive count from
// matching_grants must go with no refusal from authorize, and a count of zero with the exact
// refusal text.
TEST(AppGrantsTest, EveryCommandHasExactlyTheGrantCountsOfItsLabels) {
  int checked = 0;
  for (const CommandInfo& c : command_catalog()) {
    auto it = special_counts().find(std::string(c.name));
    Counts want = it != special_counts().end() ? it->second : Counts{1, 0, 0, 0};
    const std::pair<std::string_view, int> rows[] = {
        {"main", want.main}, {"onboarding", want.onboarding}, {"tray", want.tray}, {"plugin-dev-x", want.plugin_dev}};
    for (auto [label, n] : rows) {
      EXPECT_EQ(grants_for(c.name, label), static_cast<std::size_t>(n)) << c.name << " from " << label;
      auto refusal = call(c.name, label);
      if (n > 0) {
        EXPECT_FALSE(refusal.has_value()) << c.name << " from " << label;
      } else {
        EXPECT_EQ(refusal, "Command " + std::string(c.name) + " not allowed by ACL") << label;
      }
    }
    ++checked;
  }
  // Without this count, an empty or shortened catalog would let the loop pass with little or
  // nothing checked.
  EXPECT_EQ(checked, 203);
}

// The totals follow from the special counts. Only plugin_bridge is closed to main, giving 203 - 1
// = 202; four rows have a nonzero onboarding count and eight a nonzero tray count. "Main" gets 0
// because labels are case-sensitive.
TEST(AppGrantsTest, LabelsHoldTheExpectedNumberOfCommands) {
  const std::pair<std::string_view, int> rows[] = {{"main", 202},       {"onboarding", 4}, {"tray", 8},
                                                   {"plugin-dev-1", 1}, {"settings", 0},   {"Main", 0}};
  for (auto [label, want] : rows) {
    int allowed = 0;
    // The optional holds a refusal, so an engaged value adds 0 and an empty one adds 1.
    for (const CommandInfo& c : command_catalog()) allowed += call(c.name, label) ? 0 : 1;
    EXPECT_EQ(allowed, want) << label;
  }
}

// "plugin-dev-" passes because the star may stand for no characters, while "plugin-dev" lacks the
// last hyphen of the literal part and fails.
TEST(AppGrantsTest, PluginBridgeNeedsThePluginDevPrefixExactly) {
  const std::pair<std::string_view, bool> rows[] = {{"plugin-dev-", true},
                                                    {"plugin-dev-abc", true},
                                                    {"plugin-dev-a-b", true},
                                                    {"plugin-dev", false},
                                                    {"PLUGIN-DEV-x", false},
                                                    {"Plugin-dev-x", false},
                                                    {"xplugin-dev-a", false},
                                                    {"main", false},
                                                    {"onboarding", false},
                                                    {"tray", false},
                                                    {"", false}};
  for (auto [label, allowed] : rows) EXPECT_EQ(!call("plugin_bridge", label).has_value(), allowed) << label;
  EXPECT_EQ(call("plugin_bridge", "main"), "Command plugin_bridge not allowed by ACL");
}

// Two grants for one window stay separate entries, so "main" appears twice. matching_grants
// returns grants in this same order.
TEST(AppGrantsTest, GrantsOfAKeyStandInLabelOrder) {
  const GrantEntry* e = find_entry(compiled_tables().grants, "permission_status");
  ASSERT_NE(e, nullptr);
  std::vector<std::string_view> windows;
  // front() needs a non-empty window list; the next test pins exactly one pattern for each
  // compiled grant.
  for (const Grant& g : e->grants) windows.push_back(g.windows.front());
  EXPECT_EQ(windows, (std::vector<std::string_view>{"main", "main", "onboarding"}));

  e = find_entry(compiled_tables().grants, "reduce_transparency");
  ASSERT_NE(e, nullptr);
  windows.clear();
  for (const Grant& g : e->grants) windows.push_back(g.windows.front());
  EXPECT_EQ(windows, (std::vector<std::string_view>{"main", "onboarding", "tray"}));
}

// Pins the shape of the compiled data. A grant with a web-view pattern, a remote origin or a scope
// would fail here, and the window-only expectations of the other tests would need another look.
TEST(AppGrantsTest, EveryGrantIsLocalWithOneWindowPatternAndNothingElse) {
  for (const GrantEntry& e : compiled_tables().grants) {
    for (const Grant& g : e.grants) {
      EXPECT_TRUE(g.remote_origin.empty()) << e.key;
      EXPECT_EQ(g.windows.size(), 1u) << e.key;
      EXPECT_TRUE(g.webviews.empty()) << e.key;
      EXPECT_FALSE(g.scope.has_value()) << e.key;
      // Only plugin_bridge uses a wildcard label.
      if (g.windows.front().find('*') != std::string_view::npos) {
        EXPECT_EQ(e.key, "plugin_bridge");
      }
    }
  }
  // With no denials, the compiled grants alone decide, which is why grant counts and authorize
  // results can be compared directly.
  EXPECT_TRUE(compiled_tables().denies.empty());
}

// Keys are neither trimmed nor case-folded: a trailing space or one capital makes a different key,
// which has no entry and gets the ordinary refusal text.
TEST(AppGrantsTest, UnknownMisspeltOrRecasedNamesAreNotAllowed) {
  for (std::string_view key : {"calendar_save_events", "Calendar_save_event", "CALENDAR_SAVE_EVENT",
                               "calendar_save_event ", " calendar_save_event", "", "plugin:", "plugin:foo",
                               "plugin:window|Show", "plugin:WINDOW|show", "nonexistent"}) {
    EXPECT_EQ(call(key, "main"), "Command " + std::string(key) + " not allowed by ACL") << key;
  }
}

TEST(AppGrantsTest, TableKeysAreSortedAndUnique) {
  auto grants = compiled_tables().grants;
  // Looks for a neighbour pair that is not strictly ascending, so equal keys are caught as well as
  // misplaced ones. The binary search in find_entry depends on this order.
  EXPECT_TRUE(std::adjacent_find(grants.begin(), grants.end(), [](const GrantEntry& a, const GrantEntry& b) {
                return !(a.key < b.key);
              }) == grants.end());
  // An entry without grants would refuse calls just as a missing key does, so it would go
  // unnoticed elsewhere.
  for (const GrantEntry& e : grants) EXPECT_FALSE(e.grants.empty()) << e.key;
}

}  // namespace
}  // namespace zarp::acl
