// The grants of the shell's own operations ("plugin:<area>|<operation>").
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "zarp/acl/authorize.h"
#include "zarp/acl/grant_table.h"

namespace zarp::acl {
namespace {

// Which of main, onboarding and tray hold an operation.
enum Holders { all_three, main_only, main_and_onboarding, onboarding_only, nobody };

// One key prefix with its operations grouped by who holds them. The prefix carries the closing bar
// itself, so joining it with an operation gives the whole key: "plugin:app|" and "name" make
// "plugin:app|name".
struct Area {
  std::string prefix;
  // Decides only which of the two totals an operation counts towards in
  // TableHoldsNoOtherPlatformKeys; the access checks ignore it.
  bool service;  // a shell-service area rather than window or web view
  // The holder set is the map key, so an area has one list per set and a new operation goes into
  // the existing list. Operations under nobody are listed on purpose: they are the ones that must
  // have no entry in the compiled table.
  std::map<Holders, std::vector<std::string>> ops;
};

// The expected side of both table tests, written by hand and independent of the compiled grants.
// It is built on the first call and handed out by reference, so the loops walk one shared table.
const std::vector<Area>& areas() {
  static const std::vector<Area> table = {
      {"plugin:app|",
       true,
       {{all_three,
         {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
          "version", "shell_version"}},
        {nobody,
         {"app_hide", "app_show", "default_window_icon", "exit", "fetch_data_store_identifiers", "remove_data_store",
          "set_app_theme", "set_dock_visibility"}}}},
      {"plugin:event|", true, {{all_three, {"emit", "emit_to", "listen", "unlisten"}}}},
      {"plugin:image|", true, {{all_three, {"from_bytes", "from_path", "new", "rgba", "size"}}}},
      {"plugin:liquid-glass|", true, {{main_only, {"is_glass_supported", "set_liquid_glass_effect"}}}},
      {"plugin:menu|",
       true,
       {{all_three,
         {"new",
          "create_default",
          "append",
          "prepend",
          "insert",
          "remove",
          "remove_at",
          "items",
          "get",
          "popup",
          "set_as_app_menu",
          "set_as_window_menu",
          "set_as_windows_menu_for_nsapp",
          "set_as_help_menu_for_nsapp",
          "text",
          "set_text",
          "is_enabled",
          "set_enabled",
          "is_checked",
          "set_checked",
          "set_accelerator",
          "set_icon"}}}},
      {"plugin:opener|", true, {{main_only, {"open_url", "reveal_item_in_dir"}}, {nobody, {"open_path"}}}},
      {"plugin:path|",
       true,
       {{all_three,
         {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"}}}},
      {"plugin:process|", true, {{main_only, {"restart"}}, {nobody, {"exit"}}}},
      {"plugin:resources|", true, {{all_three, {"close"}}}},
      {"plugin:tray|",
       true,
       {{all_three,
         {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
          "set_menu", "set_show_menu_on_left_click", "set_title", "set_tooltip", "set_visible", "set_temp_dir_path"}}}},
      {"plugin:updater|", true, {{main_only, {"check", "download", "install", "download_and_install"}}}},
      {"plugin:webview|",
       false,
       {{all_three, {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        {main_only, {"create_webview_window", "set_webview_zoom"}},
        {nobody,
         {"clear_all_browsing_data", "create_webview", "print", "reparent", "set_webview_auto_resize",
          "set_webview_background_color", "set_webview_focus", "set_webview_position", "set_webview_size",
          "webview_close", "webview_hide", "webview_show"}}}},
      {"plugin:window|",
       false,
       {{all_three, {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                     "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                     "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                     "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                     "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                     "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                     "scale_factor",       "scene_identifier",   "theme",           "title"}},
        {main_only, {"hide", "minimize", "set_effects", "set_theme", "set_title", "toggle_maximize", "unminimize"}},
        {main_and_onboarding, {"close", "set_focus", "show", "start_dragging"}},
        {onboarding_only, {"destroy"}},
        {nobody,
         {"center",
          "create",
          "maximize",
          "request_user_attention",
          "set_always_on_bottom",
          "set_always_on_top",
          "set_background_color",
          "set_badge_count",
          "set_badge_label",
          "set_closable",
          "set_content_protected",
          "set_cursor_grab",
          "set_cursor_icon",
          "set_cursor_position",
          "set_cursor_visible",
          "set_decorations",
          "set_enabled",
          "set_focusable",
          "set_fullscreen",
          "set_fullscreen_on_monitor",
          "set_icon",
          "set_ignore_cursor_events",
          "set_max_size",
          "set_maximizable",
          "set_min_size",
          "set_minimizable",
          "set_overlay_icon",
          "set_position",
          "set_progress_bar",
          "set_resizable",
          "set_shadow",
          "set_simple_fullscreen",
          "set_size",
          "set_size_constraints",
          "set_skip_taskbar",
          "set_title_bar_style",
          "set_visible_on_all_workspaces",
          "start_resize_dragging",
          "unmaximize"}}}},
  };
  return table;
}

// The order of the labels matters as well as their presence, because the first test compares this
// list element by element with the order of the grants in the table.
std::vector<std::string> holders_of(Holders h) {
  switch (h) {
    case all_three: return {"main", "onboarding", "tray"};
    case main_only: return {"main"};
    case main_and_onboarding: return {"main", "onboarding"};
    case onboarding_only: return {"onboarding"};
    // With an empty list no label is ever found, so the test expects a refusal from every window.
    case nobody: return {};
  }
  // The switch has no default, so an enumerator added without a case lands here and is treated as
  // held by no window.
  return {};
}

// authorize answers with a refusal text or with nothing, so an empty answer means the call is
// allowed. The same label is passed in both label positions, and the origin is held fixed so that
// only the key and the label vary.
bool allowed(std::string_view key, std::string_view window) {
  return !authorize(key, window, window, OriginKind::app, "zarp-app://localhost").has_value();
}

TEST(PlatformGrantsTest, EachOperationIsHeldByExactlyItsWindowsOnceEach) {
  // The first three labels are the ones that can hold a grant. The others must be refused
  // everywhere: "Main" shows that case counts, while "main-2" and "tray2" show that a label which
  // merely begins with a granted one does not match.
  const char* labels[] = {"main",     "onboarding", "tray",   "plugin-dev-a", "plugin-dev-",
                          "settings", "Main",       "main-2", "tray2"};
  for (const Area& area : areas()) {
    for (const auto& [holders, ops] : area.ops) {
      std::vector<std::string> want = holders_of(holders);
      for (const std::string& op : ops) {
        std::string key = area.prefix + op;
        for (std::string_view label : labels) {
          // For a main_only operation this is true for "main" and false for the other eight
          // labels, so each pass checks the refusals as strictly as the permissions.
          bool held = std::find(want.begin(), want.end(), label) != want.end();
          EXPECT_EQ(allowed(key, label), held) << key << " from " << label;
        }
        // The yes or no from authorize cannot reveal a repeated or misplaced grant, so the entry
        // itself is looked up too.
        const GrantEntry* e = find_entry(compiled_tables().grants, key);
        // An operation nobody holds must be missing from the table altogether; an entry with an
        // empty list of grants would fail here.
        if (holders == nobody) {
          EXPECT_EQ(e, nullptr) << key;
          continue;
        }
        // This has to be an ASSERT, since the pointer is followed just below. A missing key
        // therefore ends the whole test, and later operations are not reported in that run.
        ASSERT_NE(e, nullptr) << key;
        std::vector<std::string> order;
        // Reads the first window of each grant, so every grant needs at least one. A second grant
        // for main would give main, main against the expected main and fail the comparison.
        for (const Grant& g : e->grants) order.emplace_back(g.windows.front());
        EXPECT_EQ(order, want) << key;  // one grant per window, main, onboarding, tray
      }
    }
  }
}

// Works in the opposite direction to the test above: that one starts from the expected operations,
// this one starts from the table and catches a platform key that areas() does not list.
TEST(PlatformGrantsTest, TableHoldsNoOtherPlatformKeys) {
  std::set<std::string> known;
  int service = 0, window_webview = 0;
  for (const Area& area : areas())
    for (const auto& [holders, ops] : area.ops)
      for (const std::string& op : ops)
        if (holders != nobody) {
          // Operations under nobody are left out, so a grant for one of them also shows up as
          // unexpected. The counters rise once per listing while the set merges repeats, so an
          // operation listed twice would push a total off.
          known.insert(area.prefix + op);
          (area.service ? service : window_webview)++;
        }
  // By area: app 8, event 4, image 5, liquid-glass 2, menu 22, opener 2, path 8, process 1,
  // resources 1, tray 12 and updater 4 make 69.
  EXPECT_EQ(service, 69);
  // Webview gives 4 + 2 = 6 and window gives 28 + 7 + 4 + 1 = 40, together 46.
  EXPECT_EQ(window_webview, 46);
  int platform_keys = 0;
  for (const GrantEntry& e : compiled_tables().grants) {
    // Keys without this prefix belong to the other 203 entries and are counted only in the final
    // size check.
    if (!e.key.starts_with("plugin:")) continue;
    ++platform_keys;
    EXPECT_TRUE(known.count(std::string(e.key))) << "unexpected grant for " << e.key;
  }
  // The membership check alone would accept a known key that appears twice; the count of 115 would
  // not.
  EXPECT_EQ(platform_keys, 69 + 46);
  // The full table is 203 + 69 + 46 = 318 entries. Adding or removing a grant of either sort means
  // changing the matching number here.
  EXPECT_EQ(compiled_tables().grants.size(), 203u + 69u + 46u);
}

// Covers both ways to be refused: the updater check is held by main but asked from onboarding, and
// the process exit is held by nobody. Both give the same wording, with the area kept in the key,
// which matters because "exit" exists under app as well as process.
TEST(PlatformGrantsTest, RefusalNamesTheFullOperationKey) {
  EXPECT_EQ(authorize("plugin:updater|check", "onboarding", "onboarding", OriginKind::app, "zarp-app://localhost"),
            "Command plugin:updater|check not allowed by ACL");
  EXPECT_EQ(authorize("plugin:process|exit", "main", "main", OriginKind::app, "zarp-app://localhost"),
            "Command plugin:process|exit not allowed by ACL");
}

}  // namespace
}  // namespace zarp::acl
