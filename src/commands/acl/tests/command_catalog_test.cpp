/*
 * Pins the command catalog: how many commands each owner has, which run on the main thread, how
 * lookup treats near misses, and that the names agree with the grant table. Adding, removing or
 * moving a command means updating the numbers here, and its grant entry must change with it.
 */
#include "zarp/acl/command_catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "zarp/acl/grant_table.h"

namespace zarp::acl {
namespace {

TEST(CommandCatalogTest, HoldsTheCommandsOfEachOwner) {
  // The counts add up to 203, the catalog size checked below, so a command moved between owners
  // changes two rows and leaves the total alone.
  const std::map<int, int> per_owner = {{1, 6},   {3, 2},  {7, 45},  {9, 4},   {11, 19}, {16, 4},
                                        {17, 35}, {22, 7}, {23, 17}, {24, 19}, {25, 17}, {26, 28}};
  std::map<int, int> counted;
  // operator[] starts an unseen owner at 0, so an owner absent from per_owner becomes an extra map
  // entry and breaks the equality.
  for (const CommandInfo& c : command_catalog()) ++counted[c.owner];
  EXPECT_EQ(counted, per_owner);
  EXPECT_EQ(command_catalog().size(), 203u);
}

TEST(CommandCatalogTest, MainThreadCommandsAreExactlyTheMarkedOnes) {
  // The order of this list does not matter, since the set sorts it; the 203 - 42 = 161 commands
  // left out must be async.
  const std::set<std::string> main_thread = {"external_mcp_configuration",
                                             "external_mcp_credential",
                                             "external_mcp_start",
                                             "plugin_dev_command",
                                             "plugin_local_list",
                                             "reduce_transparency",
                                             "decision_model_status",
                                             "open_external",
                                             "app_exit_ready",
                                             "clipboard_status",
                                             "island_ack",
                                             "island_open_agent",
                                             "screen_cat_ack",
                                             "screen_cat_configure",
                                             "screen_cat_status",
                                             "set_plugin_focus",
                                             "set_tray_preferences",
                                             "set_tray_upcoming",
                                             "toggle_header_zoom",
                                             "tray_action",
                                             "tray_panel_ready",
                                             "tray_snapshot",
                                             "agent_tool_catalog",
                                             "agent_byok_stop",
                                             "agent_respond_permission",
                                             "agent_stop",
                                             "agent_tool_session_close",
                                             "chatgpt_sign_in_cancel",
                                             "durable_model_abort",
                                             "durable_store_epoch",
                                             "cloud_ai_abort",
                                             "plugin_dev_status",
                                             "plugin_local_command",
                                             "plugin_local_context",
                                             "recording_available",
                                             "recording_clear_job",
                                             "recording_discard",
                                             "recording_mark_transcribed",
                                             "recording_pending",
                                             "recording_status",
                                             "task_location_available",
                                             "usage_status"};
  // A set drops duplicates, so a name entered twice would bring the size below 42.
  EXPECT_EQ(main_thread.size(), 42u);
  // Checks both directions for each catalog command: a listed one must be main_thread, and an
  // unlisted one must not be.
  for (const CommandInfo& c : command_catalog())
    EXPECT_EQ(c.kind == ExecutionKind::main_thread, main_thread.count(std::string(c.name)) == 1) << c.name;
}

TEST(CommandCatalogTest, FindCommandIsExactAndCaseSensitive) {
  const CommandInfo* c = find_command("calendar_save_event");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->name, "calendar_save_event");
  EXPECT_EQ(c->kind, ExecutionKind::async);
  EXPECT_EQ(c->owner, 7);

  c = find_command("tray_snapshot");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->kind, ExecutionKind::main_thread);
  EXPECT_EQ(c->owner, 11);

  // "calendar_save_even" is a bare prefix, so the search stops at a greater name and must still
  // report a miss. "aaa" and "zzz" aim at the two ends of the order, where lower_bound can return
  // the end iterator.
  for (const char* name :
       {"Calendar_save_event", "calendar_save_even", "calendar_save_event_", "", "plugin:window|show", "aaa", "zzz"})
    EXPECT_EQ(find_command(name), nullptr) << name;
  // Compares addresses, so each lookup must return the catalog's own element. A misplaced name
  // could be missed by the binary search, and the second of two equal names would yield the first
  // one's address.
  for (const CommandInfo& each : command_catalog()) EXPECT_EQ(find_command(each.name), &each);
}

TEST(CommandCatalogTest, EqualsTheApplicationKeysOfTheGrantTable) {
  std::set<std::string_view> granted, catalog;
  // Leaves out "plugin:<area>|<operation>" keys, which are not catalog commands; plugin_bridge has
  // no colon and stays in.
  for (const GrantEntry& e : compiled_tables().grants)
    if (!e.key.starts_with("plugin:")) granted.insert(e.key);
  for (const CommandInfo& c : command_catalog()) {
    catalog.insert(c.name);
    // The lower bound is met exactly by names such as "island_ack" and "agent_stop", with 10
    // characters each.
    EXPECT_GE(c.name.size(), 10u) << c.name;
    EXPECT_LE(c.name.size(), 28u) << c.name;
  }
  // Set equality fails both for a command without a grant entry, which no window could call, and
  // for an application grant whose command does not exist.
  EXPECT_EQ(granted, catalog);
  EXPECT_EQ(catalog.size(), 203u);  // no name twice
}

}  // namespace
}  // namespace zarp::acl
