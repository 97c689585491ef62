/*
 * Carries messages between the island and the front end. Text from the island enters through
 * island_callback and is parsed in on_message, which either passes it on as a one-way notice or
 * hands it to handle_request. There a request must match the current revision and find a free
 * pending slot before it goes to `main`; acknowledge later frees the slot and sends the answer
 * back. Calls that hand text to the island are posted to the main thread and start it first if
 * needed. Until install has run, messages in both directions are dropped.
 */
#include "zarp/island/bridge.h"

#include <future>
#include <memory>

#include "zarp/base/utf8.h"
#include "zarp/island/errors.h"
#include "zarp/island/requests.h"
#include "zarp/island/zarp_island.h"

namespace zarp::island {

namespace {

// The island's request actions, in the order they are compared.
constexpr const char* kRequestActions[] = {
    "start",    "pause",    "resume",        "finish",   "short",     "duration",
    "swap",     "complete", "undo-complete", "capture",  "journal",   "undo-capture",
    "new-task", "schedule", "undo-schedule", "cat-chat", "agent-log", "git-commit-message",
};
constexpr std::size_t kNotifyScalars = 400;
constexpr std::size_t kRevealScalars = 200;

bool is_request_action(const std::string& action) {
  for (const char* name : kRequestActions)
    if (action == name) return true;
  return false;
}

// A missing member and one that is not a string both read as empty text, so callers need no check
// of their own.
std::string text_member(const Json& message, const char* key) {
  auto it = message.find(key);
  return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<std::uint64_t> unsigned_revision(const Json* value) {
  if (value == nullptr) return std::nullopt;
  // Tested before the signed case because a value above 2^63-1 would turn negative when read as
  // int64. A signed 5 gives 5, while -1 and 5.0 give nothing.
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  return std::nullopt;
}

IslandBridge::IslandBridge(IslandServices services) : services_(std::move(services)) {
  // Filled in here so that emit_to_main can be called without the test for an empty function that
  // the other optional services need.
  if (!services_.emit_to_main)
    services_.emit_to_main = [](shell::App& app, const std::string& event, const Json& payload) -> Status {
      app.emit_to("main", event, payload);
      return ok();
    };
}

void IslandBridge::install(shell::App& app) {
  std::lock_guard lock(app_mutex_);
  // Only the address is kept, so the application must outlive every use of the bridge.
  if (app_ == nullptr) app_ = &app;
}

void IslandBridge::start_island() {
  {
    std::lock_guard lock(app_mutex_);
    // Returning before set-up leaves the flag unset, so a later call can still start the island.
    if (app_ == nullptr || island_started_) return;
    island_started_ = true;
  }
  // Called after the lock is released: a callback made during the installation reaches app(),
  // which takes app_mutex_ again and would deadlock.
  zarp_island_install(&island_callback);
}

shell::App* IslandBridge::app() const {
  std::lock_guard lock(app_mutex_);
  return app_;
}

void IslandBridge::on_message(std::string_view text) {
  shell::App* app = this->app();
  if (app == nullptr) return;
  auto parsed = parse_json(utf8_lossy(text));
  if (!parsed.ok()) return;
  const Json& message = *parsed;
  std::string action;
  // Anything without a text "action" keeps it empty and matches none of the branches below.
  if (message.is_object()) {
    auto it = message.find("action");
    if (it != message.end() && it->is_string()) action = it->get<std::string>();
  }

  auto present = [&](const char* event, Json payload) {
    if (services_.present_main_and_emit) services_.present_main_and_emit(*app, event, std::move(payload));
  };
  if (action == "open-settings") return present("island-settings", nullptr);
  if (action == "preferences-changed") {
    auto it = message.find("preferences");
    (void)services_.emit_to_main(*app, "island-preferences", it == message.end() ? Json(nullptr) : *it);
    return;
  }
  if (action == "agent-state") {
    (void)services_.emit_to_main(*app, "island-agents", message);
    return;
  }
  if (action == "agent-notify") {
    if (services_.post_agent_notification)
      services_.post_agent_notification(first_scalars(text_member(message, "title"), kNotifyScalars),
                                        first_scalars(text_member(message, "body"), kNotifyScalars),
                                        first_scalars(text_member(message, "session"), kNotifyScalars));
    return;
  }
  if (action == "hot-key-unavailable") {
    if (services_.post_hot_key_notice)
      services_.post_hot_key_notice(first_scalars(text_member(message, "title"), kNotifyScalars),
                                    first_scalars(text_member(message, "body"), kNotifyScalars));
    return;
  }
  if (action == "open-event") {
    auto it = message.find("event");
    return present("tray-open", it == message.end() ? Json(nullptr) : *it);
  }
  if (action == "reveal-agent-task") {
    Json payload = Json::object();
    payload["session"] = first_scalars(text_member(message, "session"), kRevealScalars);
    auto task = message.find("task");
    // A missing task is sent as null, whereas a missing session is sent as empty text.
    payload["task"] = task != message.end() && task->is_string()
                          ? Json(first_scalars(task->get<std::string>(), kRevealScalars))
                          : Json(nullptr);
    return present("tray-reveal-task", std::move(payload));
  }
  if (action == "dock") {
    auto it = message.find("menuBar");
    const bool menu_bar = it != message.end() && it->is_boolean() && it->get<bool>();
    if (services_.dock) services_.dock(menu_bar);
    return;
  }
  // Objects with an unknown action go on, so that a request with an id gets a refusal; other JSON
  // values end here.
  if (!message.is_object()) return;
  handle_request(message, action);
}

void IslandBridge::handle_request(const Json& message, const std::string& action) {
  auto id = message.find("requestId");
  // Without a usable id no answer could be matched to the request, so it is dropped silently. The
  // length is in bytes: 100 pass, 101 do not.
  if (id == message.end() || !id->is_string() || id->get<std::string>().size() > kMaxRequestIdBytes) return;
  const std::string request_id = id->get<std::string>();
  auto refuse = [&](const char* error, const char* code) {
    send_ack(Json{{"requestId", request_id}, {"error", error}, {"code", code}});
  };
  if (!is_request_action(action)) return refuse(errors::kStale, "stale");

  std::uint64_t stored = 0;
  {
    std::lock_guard lock(state_.revision_mutex);
    stored = state_.revision;
  }
  auto revision = message.find("revision");
  const auto sent = unsigned_revision(revision == message.end() ? nullptr : &*revision);
  // Only an equal revision passes: with 7 stored, both 6 and 8 are refused, as is a missing one.
  if (!sent || *sent != stored) return refuse(errors::kStale, "stale");

  enum class Admission { accepted, duplicate, busy };
  // The lambda ends the lock before anything is sent. A failed delivery calls acknowledge, which
  // takes the same mutex.
  const Admission admission = [&] {
    std::lock_guard lock(state_.pending_mutex);
    const auto now = services_.now();
    // Expired requests go first, so they neither take up a slot nor block their id. The age is cut
    // to whole seconds: 59.9 s stays, 60 s is removed.
    std::erase_if(state_.pending, [&](const auto& entry) {
      return std::chrono::duration_cast<std::chrono::seconds>(now - entry.second) >= kPendingLifetime;
    });
    // Checked before the limit, so a repeated request is not told "busy" when all 64 slots are
    // taken.
    if (state_.pending.count(request_id) > 0) return Admission::duplicate;
    if (state_.pending.size() >= kMaxPendingActions) return Admission::busy;
    state_.pending.emplace(request_id, now);
    return Admission::accepted;
  }();
  // No answer here: the first request with this id is still open and its acknowledgement serves
  // both.
  if (admission == Admission::duplicate) return;
  if (admission == Admission::busy) return refuse(errors::kBusy, "busy");

  Status delivered = services_.emit_to_main(*app(), "island-action", message);
  // Answers through acknowledge so that the failed request also gives up its slot.
  if (!delivered.ok()) (void)acknowledge(request_id, delivered.error(), std::nullopt, std::nullopt);
}

Status IslandBridge::acknowledge(const std::string& request_id, const std::optional<std::string>& error,
                                 const std::optional<std::string>& entity_id, const std::optional<std::string>& reply) {
  bool known = false;
  {
    std::lock_guard lock(state_.pending_mutex);
    // Erasing under the lock decides which caller answers: of two acknowledgements for one id, the
    // second fails and sends nothing.
    known = state_.pending.erase(request_id) > 0;
  }
  if (!known) return fail(errors::kUnknownAcknowledgment);
  auto or_null = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
  send_ack(Json{{"requestId", request_id},
                {"error", or_null(error)},
                {"entityId", or_null(entity_id)},
                {"reply", or_null(reply)}});
  return ok();
}

void IslandBridge::send_ack(const Json& ack) {
  shell::App* app = this->app();
  if (app == nullptr) return;
  // The text is made now and owned by the step, since the caller's JSON may be gone when the step
  // runs.
  app->post_to_main([this, text = dump_json(ack)] {
    start_island();
    zarp_island_ack(text.c_str());
  });
}

void IslandBridge::open_agent(const std::string& session) {
  shell::App* app = this->app();
  if (app == nullptr) return;
  app->post_to_main([this, text = dump_json(Json{{"session", session}})] {
    start_island();
    zarp_island_open_agent(text.c_str());
  });
}

Result<Json> ask_island_preferences(shell::App& app, std::string request_text) {
  auto answer = std::make_shared<std::promise<Result<Json>>>();
  auto future = answer->get_future();
  app.post_to_main([answer, text = std::move(request_text)] {
    island_bridge().start_island();
    // The module's text goes straight into preferences_reply, which releases it, so no pointer to
    // it may be kept.
    answer->set_value(preferences_reply(zarp_island_preferences(text.c_str())));
  });
  try {
    return future.get();
  } catch (const std::future_error&) {
    return fail(errors::kChannelClosed);
  }
}

IslandBridge& island_bridge() {
  static IslandBridge bridge;
  return bridge;
}

extern "C" void island_callback(const char* json) {
  // A null pointer must stop here because on_message takes a string_view, which can't be built
  // from one.
  if (json == nullptr) return;
  island_bridge().on_message(json);
}

}  // namespace zarp::island
