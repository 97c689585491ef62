/*
 * Fills the command registry by calling the register function of one command group after another.
 * Along the way it supplies what the groups depend on: process-wide objects such as the tray and
 * the recording session, and small functions that fetch a folder, a database owner or a service
 * when a command asks for it. It also builds the function by which recordings reach their
 * transcripts, turning an asynchronous cloud request into a call that waits.
 */
#include "zarp/commands/register.h"

#include "zarp/base/fs.h"
#include "zarp/cloud_auth/cloud_http.h"
#include "zarp/commands/agent_account_commands.h"
#include "zarp/commands/agent_commands.h"
#include "zarp/commands/agent_model_commands.h"
#include "zarp/commands/agent_permission_commands.h"
#include "zarp/commands/agent_tool_commands.h"
#include "zarp/commands/apple_notes_commands.h"
#include "zarp/commands/calendar_commands.h"
#include "zarp/commands/clipboard_commands.h"
#include "zarp/commands/cloud_commands.h"
#include "zarp/commands/decision_commands.h"
#include "zarp/commands/durable_commands.h"
#include "zarp/commands/external_mcp_commands.h"
#include "zarp/commands/island_commands.h"
#include "zarp/commands/note_image_commands.h"
#include "zarp/commands/notification_commands.h"
#include "zarp/commands/obsidian_vault_commands.h"
#include "zarp/commands/permission_commands.h"
#include "zarp/commands/planner_commands.h"
#include "zarp/commands/recording_commands.h"
#include "zarp/commands/screen_cat_commands.h"
#include "zarp/commands/search_index_commands.h"
#include "zarp/commands/semantic_search_commands.h"
#include "zarp/commands/shell_commands.h"
#include "zarp/commands/speech_commands.h"
#include "zarp/commands/task_commands.h"
#include "zarp/commands/task_location_commands.h"
#include "zarp/commands/tray_commands.h"
#include "zarp/commands/usage_commands.h"
#include "zarp/commands/window_commands.h"
#include "zarp/commands/workspace_document_commands.h"
#include "zarp/db/main_database.h"
#include "zarp/notify/program_notices.h"
#include "zarp/recording/recording_session.h"
#include "zarp/runtime/runtime.h"
#include "zarp_build_settings.h"

#include <future>
#include <memory>

namespace zarp::commands {

namespace {

// The recordings' transcript calls go through the cloud layer's job request;
// the command's blocking job waits for its one answer.
recording::TranscriptionRequest cloud_transcriptions() {
  return [](const std::string& owner, const std::string& method, const std::string& job) -> Result<Json> {
    // A promise cannot be copied, but a callback kept in a std::function must be, so the two share
    // it through a pointer. The callback's copy also keeps it alive until the answer is set.
    auto answer = std::make_shared<std::promise<Result<cloud_auth::CloudReply>>>();
    auto reply = answer->get_future();
    // The order changes here: this function receives owner, method, job, while the request takes
    // method, owner, job. All three are strings, so the compiler would not notice a mix-up.
    transcription_request(&runtime::global_runtime(), method, owner, job,
                          [answer](Result<cloud_auth::CloudReply> got) { answer->set_value(std::move(got)); });
    // Waits without a time limit, so the request must call back exactly once: with no call the job
    // would hang, and a second set_value would throw.
    auto got = reply.get();
    // Only a request that brought no reply ends here; a reply that did arrive is left to
    // cloud_reply_json to interpret.
    if (!got.ok()) return fail(got.error());
    return cloud_auth::cloud_reply_json(*got);
  };
}

}  // namespace

// Objects passed by reference here, the exit coordinator among them, are used by handlers long
// after this function returns, so they must live as long as the registry.
void register_available(dispatch::CommandRegistry& registry, run_events::ExitCoordinator& exit) {
  register_shell_commands(registry, exit);
  register_durable_commands(registry);
  register_window_commands(registry, traffic_lights::main_title_bar(), accessibility::system_display_options());
  register_workspace_document_commands(registry);
  register_note_image_commands(registry);
  register_obsidian_vault_commands(registry, folder_chooser::system_folder_chooser());
  // Shares the system folder chooser with the vault commands. The runtime folder is passed as a
  // function, so it is looked up when needed and not during registration.
  register_apple_notes_commands(registry, folder_chooser::system_folder_chooser(),
                                [] { return private_runtime_dir(config::kAppIdentifier); });
  register_search_index_commands(registry);
  register_semantic_search_commands(registry);
  register_planner_commands(registry);
  register_decision_commands(registry);
  register_island_commands(registry, island::island_bridge(),
                           [] { return private_runtime_dir(config::kAppIdentifier); });
  register_tray_commands(registry, tray::program_tray());
  register_notification_commands(registry, [] { return notify::program_notices().service(); });
  // The address of a real app is never null, so these sources get the prompt and guide that work
  // through the main thread.
  register_permission_commands(registry, [](shell::App& app) { return program_permission_sources(&app); });
  // The database owner is opened through a function at the time of use, so registration does not
  // depend on the database being ready; the clipboard commands do the same.
  register_usage_commands(registry, usage::process_tracker(), [] { return db::db_open_active_owner(); });
  register_clipboard_commands(
      registry, clipboard::process_clipboard_state(), [] { return db::db_open_active_owner(); },
      module_clipboard_calls);
  register_screen_cat_commands(registry, floatbox::program_floatbox());
  register_speech_commands(registry, speech::module_speech());
  register_recording_commands(registry, recording::process_recording_session(), cloud_transcriptions());
  register_agent_permission_commands(registry, agent::pending_permissions());
  register_agent_commands(registry);
  register_agent_account_commands(registry);
  register_agent_tool_commands(registry);
  register_agent_model_commands(registry);
  register_calendar_commands(registry);
  register_task_commands(registry);
  register_task_location_commands(registry);
  register_external_mcp_commands(registry, process_external_mcp_services());
  register_cloud_commands(registry);
}

}  // namespace zarp::commands
