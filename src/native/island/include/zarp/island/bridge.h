// The core's side of the island: snapshots and preference requests out,
// actions in, acknowledgements back. Every call into the native module goes
// through the zarp_island_* functions (zarp/island/zarp_island.h) on the main
// thread; the module reports through `island_callback`.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/shell/shell.h"

namespace zarp::island {

using Clock = std::chrono::steady_clock;

inline constexpr std::size_t kMaxSnapshotBytes = 4'000'000;
inline constexpr std::size_t kMaxPendingActions = 64;
inline constexpr auto kPendingLifetime = std::chrono::seconds(60);
inline constexpr std::size_t kMaxRequestIdBytes = 100;
inline constexpr std::size_t kMaxSessionBytes = 200;
inline constexpr std::size_t kMaxCommandBytes = 40;

// The open island requests and the revision of the last accepted snapshot.
// The two mutexes are independent: nothing holds both at once.
struct IslandBridgeState {
  std::mutex pending_mutex;
  std::map<std::string, Clock::time_point> pending;
  std::mutex revision_mutex;
  std::uint64_t revision = 0;
  // The front end's language as its snapshots last said (none before the first).
  std::optional<bool> english;
};

// What the bridge uses of the rest of the program; tests pass their own.
struct IslandServices {
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
  // The note-image folders of the active owner, in order.
  std::function<Result<std::vector<std::string>>()> note_image_dirs;
  // Shows a desktop notification for an agent session (title, body, session).
  std::function<void(const std::string&, const std::string&, const std::string&)> post_agent_notification;
  // The island's hot key could not be grabbed at start: title, body. A click
  // on the notice opens the island's settings page.
  std::function<void(const std::string&, const std::string&)> post_hot_key_notice;
  // The front end's language changed (its snapshot's `locale`), on the main
  // thread: the core's own surfaces (the menu bar) follow it.
  std::function<void(bool english)> language_changed;
  // The island docked into (true) or left (false) the menu bar.
  std::function<void(bool)> dock;
  // Delivers an event to `main`; a failure carries why it could not be
  // delivered. Empty: the application's emit_to, which always delivers.
  std::function<Status(shell::App&, const std::string&, const Json&)> emit_to_main;
  // On the main thread: brings `main` forward, then emits the event to it.
  std::function<void(shell::App&, const std::string&, Json)> present_main_and_emit;
};

class IslandBridge {
 public:
  explicit IslandBridge(IslandServices services = {});

  // Set-up: remembers the application (once; a second call keeps the first).
  // The island itself starts later, with start_island.
  void install(shell::App& app);
  // On the main thread, after install: installs `island_callback` with
  // zarp_island_install the first time, and does nothing after. Every step
  // posted to the island calls it first, so the island starts with the front
  // end's first snapshot or preferences request, which `main` sends after its
  // first paint: the island's first frame, drawn in software where there is
  // no GPU, holds the main thread for a few hundred milliseconds and stalled
  // `main`'s page load when the island started with the set-up.
  void start_island();
  shell::App* app() const;
  IslandBridgeState& state() { return state_; }
  IslandServices& services() { return services_; }

  // The body of `island_snapshot` after its argument was read: checks the
  // revision, adds `imageDirs`, checks size and `tasks`, stores the revision
  // and posts zarp_island_update. Callers hand snapshots over in the order
  // they arrived (the command is an ordered one).
  Status accept_snapshot(shell::App& app, Json snapshot);

  // One message of the island (the text as the callback received it).
  void on_message(std::string_view text);
  // The front end's answer to an action; forgets the request and tells the island.
  Status acknowledge(const std::string& request_id, const std::optional<std::string>& error,
                     const std::optional<std::string>& entity_id, const std::optional<std::string>& reply);
  // Opens an agent session on the island; nothing before set-up.
  void open_agent(const std::string& session);

 private:
  void handle_request(const Json& message, const std::string& action);
  void send_ack(const Json& ack);

  IslandServices services_;
  IslandBridgeState state_;
  mutable std::mutex app_mutex_;
  shell::App* app_ = nullptr;
  bool island_started_ = false;
};

// Posts zarp_island_preferences with the request text to the main thread
// (starting the program's island first) and waits (on this blocking worker)
// for its answer; a step dropped unrun fails with "channel closed".
Result<Json> ask_island_preferences(shell::App& app, std::string request_text);

// The program's bridge, which `island_callback` reaches.
IslandBridge& island_bridge();

// The callback installed with zarp_island_install.
extern "C" void island_callback(const char* json);

// The JSON integer from 0 to 2^64-1 that `value` holds, if it holds one.
std::optional<std::uint64_t> unsigned_revision(const Json* value);

}  // namespace zarp::island
